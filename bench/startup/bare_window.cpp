// The floor the program's start-up and memory are measured against: one empty Qt Quick
// window of the program's size that opens the daemon socket 200 ms after its event loop
// starts, reporting the same start-up marks.
#include "app/startupmarks.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QTimer>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const bool shown = !application.arguments().contains(u"--minimized"_s);

    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "Window { width: 400; height: 660; color: \"#1b1d24\" }\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().constFirst());
    StartupMarks::watchFirstFrame(window);
    if (shown)
        window->show();

    QLocalSocket pipe;
    QTimer::singleShot(200, &pipe,
                       [&pipe] { pipe.connectToServer(qEnvironmentVariable("TOVIVPN_SOCKET")); });
    StartupMarks::watchEventLoop();
    return application.exec();
}
