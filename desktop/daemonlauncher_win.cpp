#include "desktop/daemonlauncher.h"

#include "desktop/win32/processstart.h"
#include "desktop/win32/scriptpath.h"
#include "desktop/win32/servicestate.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

std::wstring quotedNative(const QString &path)
{
    return (u'"' + QDir::toNativeSeparators(path) + u'"').toStdWString();
}

} // namespace

DaemonLauncher::Platform DaemonLauncher::systemCalls()
{
    Platform platform;
    // The service manager answers a local query at once, so the answer is acted on here
    // and now: the daemon starts before the window is built and has its head start.
    platform.checkService = [](QObject *, std::function<void(bool)> answer) {
        answer(win32::serviceRunningOrStarting(L"tovivpn"));
    };
    platform.startDaemon = [](const QString &daemonPath) {
        win32::startProcess(quotedNative(daemonPath) + L" --foreground",
                            win32::createNoWindow | win32::detachedProcess);
    };
    // The interpreter gets a console without a window, so the script runs unseen.
    platform.startRelaunchScript = [](const QString &scriptPath) {
        win32::startProcess(L"cmd.exe /c " + quotedNative(scriptPath), win32::createNoWindow);
    };
    // The per-user temporary folder, and an earlier script there is overwritten.
    platform.scriptFolder = [] {
        return QDir::tempPath();
    };
    // Binary mode: the text already carries the line ends the interpreter wants.
    platform.writeScript = [](const QString &path, const QByteArray &text) {
        QFile script(path);
        return script.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                script.write(text) == text.size();
    };
    return platform;
}

QString DaemonLauncher::daemonExecutableName()
{
    return u"tovivpn-daemon.exe"_s;
}

QString DaemonLauncher::relaunchScriptName()
{
    return u"tovivpn-relaunch.cmd"_s;
}

// The script's own text names its log, in the user's temporary folder, where it stays.
QByteArray DaemonLauncher::relaunchScript(const QString &programPath, const QString &)
{
    return windowsRelaunchScript(
            QByteArray::fromStdString(win32::pathForCommandScript(programPath.toStdWString())));
}
