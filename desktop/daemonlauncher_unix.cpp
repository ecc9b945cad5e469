#include "desktop/daemonlauncher.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

constexpr int serviceQueryTimeoutMs = 3000;

// systemd says "active", "activating" or "reloading" while the unit provides the daemon;
// anything else, including no systemd at all, means the interface must start it.
bool systemdUnitRunningOrStarting()
{
    QProcess systemctl;
    systemctl.start(u"systemctl"_s, { u"is-active"_s, u"tovivpn.service"_s });
    if (!systemctl.waitForFinished(serviceQueryTimeoutMs)) {
        systemctl.kill();
        systemctl.waitForFinished();
        return false;
    }
    const QString state = QString::fromUtf8(systemctl.readAllStandardOutput()).trimmed();
    return state == u"active"_s || state == u"activating"_s || state == u"reloading"_s;
}

void startDetachedQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

} // namespace

DaemonLauncher::Platform DaemonLauncher::systemCalls()
{
    Platform platform;
    platform.serviceRunningOrStarting = systemdUnitRunningOrStarting;
    platform.startDaemon = [](const QString &daemonPath) {
        startDetachedQuietly(daemonPath, { u"--foreground"_s });
    };
    platform.startRelaunchScript = [](const QString &scriptPath) {
        startDetachedQuietly(u"/bin/sh"_s, { scriptPath });
    };
    return platform;
}

QString DaemonLauncher::daemonExecutableName()
{
    return u"tovivpn-daemon"_s;
}

QString DaemonLauncher::relaunchScriptName()
{
    return u"tovivpn-relaunch.sh"_s;
}

QByteArray DaemonLauncher::relaunchScript(const QString &programPath)
{
    return unixRelaunchScript(programPath);
}
