#include "desktop/daemonlauncher.h"

#include "desktop/detachedstart.h"
#include "settings/privatefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// systemctl normally answers in milliseconds; one that hangs (a stuck systemd, a D-Bus
// stall) counts as no service, so the daemon is started rather than never.
constexpr int serviceQueryTimeoutMs = 3000;

// systemd says "active", "activating" or "reloading" while the unit provides the daemon;
// anything else, including no systemd at all, means the interface must start it.
void checkSystemdUnit(QObject *context, std::function<void(bool)> answer)
{
    auto *systemctl = new QProcess(context);
    auto *deadline = new QTimer(systemctl);
    deadline->setSingleShot(true);
    auto answered = std::make_shared<bool>(false);
    const auto finish = [systemctl, answer, answered](bool running) {
        if (*answered)
            return;
        *answered = true;
        systemctl->disconnect();
        if (systemctl->state() == QProcess::NotRunning) {
            systemctl->deleteLater();
        } else {
            QObject::connect(systemctl, &QProcess::finished, systemctl, &QObject::deleteLater);
            systemctl->kill();
        }
        answer(running);
    };
    QObject::connect(systemctl, &QProcess::finished, context, [systemctl, finish] {
        const QString state = QString::fromUtf8(systemctl->readAllStandardOutput()).trimmed();
        finish(state == u"active"_s || state == u"activating"_s || state == u"reloading"_s);
    });
    QObject::connect(systemctl, &QProcess::errorOccurred, context,
                     [finish](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             finish(false);
                     });
    QObject::connect(deadline, &QTimer::timeout, context, [finish] { finish(false); });
    systemctl->setStandardInputFile(QProcess::nullDevice());
    systemctl->setStandardErrorFile(QProcess::nullDevice());
    deadline->start(serviceQueryTimeoutMs);
    systemctl->start(u"systemctl"_s, { u"is-active"_s, u"tovivpn.service"_s });
}

// A folder made fresh for one relaunch (mode 0700, a name no one can guess or take first),
// inside the user's runtime folder when it really is theirs, as the login manager makes it,
// else inside the temporary folder that other users share.
QString makeScriptFolder()
{
    QString parent = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (PrivateFile::privateFolder(
                parent, { false, false, PrivateFile::FolderRules::OthersAccess::RefuseWrite }) !=
        PrivateFile::FolderState::Private)
        parent = QDir::tempPath();
    QTemporaryDir folder(parent + u"/tovivpn-relaunch-XXXXXX"_s);
    if (!folder.isValid())
        return {};
    // The script removes it when it is done.
    folder.setAutoRemove(false);
    return folder.path();
}

// Created here and now, never through a link and never over a file that was there.
bool writeNewFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, executable) &&
            file.write(text) == text.size() && file.flush();
}

// $XDG_STATE_HOME/tovivpn, else ~/.local/state/tovivpn: kept across runs, and the user's
// alone, so no one else reads the log or plants a link in its place. Empty when the
// folder is not the user's own.
QString relaunchLogFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path there is to be ignored.
    if (!state.startsWith(u'/'))
        state = QDir::homePath() + u"/.local/state"_s;
    const QString folder = state + u"/tovivpn"_s;
    const PrivateFile::FolderState found = PrivateFile::privateFolder(
            folder, { true, false, PrivateFile::FolderRules::OthersAccess::TakeAway });
    return found == PrivateFile::FolderState::Private ? folder : QString();
}

// The log file made ahead of the script, never through a link and never a FIFO that
// would hold this thread; the script then truncates it and appends to it. Without a
// private place of the user's own, the log stays in the script's folder, which is then
// left behind with it.
QString relaunchLogPath(const QString &scriptFolder)
{
    const QString name = u"tovivpn-relaunch.log"_s;
    const QString folder = relaunchLogFolder();
    if (!folder.isEmpty()) {
        const QString path = folder + u'/' + name;
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat info = {};
            const bool own = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_uid == ::getuid() && ::fchmod(fd, 0600) == 0;
            ::close(fd);
            if (own)
                return path;
        }
    }
    return scriptFolder + u'/' + name;
}

} // namespace

DaemonLauncher::Platform DaemonLauncher::systemCalls()
{
    Platform platform;
    platform.checkService = checkSystemdUnit;
    platform.startDaemon = [](const QString &daemonPath) {
        startDetachedQuietly(daemonPath, { u"--foreground"_s });
    };
    platform.startRelaunchScript = [](const QString &scriptPath) {
        startDetachedQuietly(u"/bin/sh"_s, { scriptPath });
    };
    platform.scriptFolder = makeScriptFolder;
    platform.writeScript = writeNewFile;
    platform.relaunchLog = relaunchLogPath;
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

QByteArray DaemonLauncher::relaunchScript(const QString &programPath, const QString &logPath)
{
    return unixRelaunchScript(programPath, logPath);
}
