#include "desktop/daemonlauncher.h"
#include "settings/privatefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

// The user's runtime folder when it really is theirs alone, as the login manager makes it.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder made fresh for one relaunch (mode 0700, a name no one can take first), inside
// the user's runtime folder, else inside the temporary folder that other users share.
QString makeScriptFolder()
{
    QByteArray parent = qgetenv("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(parent))
        parent = QFile::encodeName(QDir::tempPath());
    QByteArray pattern = parent + "/tovivpn-relaunch-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

// Created here and now, never through a link and never over a file that was there.
bool writeNewFile(const QString &path, const QByteArray &text)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t chunk =
                ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (chunk <= 0)
            break;
        written += chunk;
    }
    ::close(fd);
    return written == text.size();
}

// $XDG_STATE_HOME/tovivpn, else ~/.local/state/tovivpn: kept across runs, and the user's
// alone, so no one else reads the log or plants a link in its place. Empty when the
// folder is not the user's own.
QString relaunchLogFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative path there is to be ignored.
    if (!state.startsWith('/'))
        state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    const QByteArray folder = state + "/tovivpn";
    PrivateFile::makeFolder(QFile::decodeName(folder));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info = {};
    const bool own = ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() &&
            ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own ? QFile::decodeName(folder) : QString();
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
