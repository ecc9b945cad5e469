#include "desktop/runningapps.h"

#include "desktop/win32/windowlist.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

// The executable's own icon as the shell shows it; a plain QIcon of an .exe path would
// load nothing, since an executable is no image file.
QImage executableIcon(const QString &path)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    return icon.pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage();
}

} // namespace

QList<RunningApps::Window> RunningApps::applicationWindows()
{
    QList<Window> windows;
    for (const win32::ApplicationWindow &found : win32::applicationWindows()) {
        Window window;
        window.title = QString::fromStdWString(found.title);
        window.path = QString::fromStdWString(found.imagePath);
        window.pid = found.pid;
        window.icon = executableIcon(window.path);
        windows.append(window);
    }
    return windows;
}

// Every top-level window is enumerated.
bool RunningApps::listsOnlyPart()
{
    return false;
}
