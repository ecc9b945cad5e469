#include "desktop/daemonlauncher.h"

#include "desktop/win32/processstart.h"
#include "desktop/win32/scriptpath.h"
#include "desktop/win32/servicestate.h"

#include <QDir>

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
    platform.serviceRunningOrStarting = [] {
        return win32::serviceRunningOrStarting(L"tovivpn");
    };
    platform.startDaemon = [](const QString &daemonPath) {
        win32::startProcess(quotedNative(daemonPath) + L" --foreground",
                            win32::createNoWindow | win32::detachedProcess);
    };
    // The interpreter gets a console without a window, so the script runs unseen.
    platform.startRelaunchScript = [](const QString &scriptPath) {
        win32::startProcess(L"cmd.exe /c " + quotedNative(scriptPath), win32::createNoWindow);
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

QByteArray DaemonLauncher::relaunchScript(const QString &programPath)
{
    return windowsRelaunchScript(
            QByteArray::fromStdString(win32::pathForCommandScript(programPath.toStdWString())));
}
