#include "settings/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PrivateFile {
namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool statPath(const QString &path, struct stat *info)
{
    return ::stat(native(path).constData(), info) == 0;
}

bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(native(path).constData(), info) == 0;
}

QString resolved(const QString &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(native(path).constData(), buffer))
        return {};
    return QFile::decodeName(buffer);
}

bool ownedByUs(const struct stat &info)
{
    return info.st_uid == ::geteuid();
}

void takeAwayOthersAccess(const QString &path, const struct stat &info)
{
    if (info.st_mode & 077)
        ::chmod(native(path).constData(), info.st_mode & 0700);
}

// The folder's state by its description; `folder` open (or -1) to take others' access away.
FolderState judged(const struct stat &info, int folder, const FolderRules &rules)
{
    if (!S_ISDIR(info.st_mode))
        return FolderState::Missing;
    if (!ownedByUs(info))
        return FolderState::OthersFolder;
    const mode_t others = rules.othersAccess == FolderRules::OthersAccess::RefuseWrite ? 022 : 077;
    if (!(info.st_mode & others))
        return FolderState::Private;
    // A folder shared on purpose (sticky, as /tmp) stays as it is, even for root.
    if (rules.othersAccess == FolderRules::OthersAccess::TakeAway && folder >= 0 &&
        !(info.st_mode & S_ISVTX) && ::fchmod(folder, info.st_mode & 0700) == 0)
        return FolderState::Private;
    return FolderState::Shared;
}

bool createEmpty(const QString &path)
{
    const int fd = ::open(native(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

Verdict refused(const QString &reason)
{
    return Verdict { false, reason };
}

// The file as it stands on disk; for a link, the file it leads to, which must be the
// user's own plain file in a folder of the user's.
Verdict examine(const QString &path, struct stat *file, QString *realPath)
{
    struct stat info
    {
    };
    if (!lstatPath(path, &info))
        return refused(u"it cannot be examined"_s);
    *realPath = path;
    if (S_ISLNK(info.st_mode)) {
        const QString target = resolved(path);
        struct stat targetFolder
        {
        };
        if (target.isEmpty() || !statPath(target, &info))
            return refused(u"it is a link to nothing"_s);
        if (!statPath(QFileInfo(target).absolutePath(), &targetFolder) ||
            !ownedByUs(targetFolder) || !ownedByUs(info))
            return refused(u"it is a link into another user's files"_s);
        *realPath = target;
    }
    if (!S_ISREG(info.st_mode))
        return refused(u"it is not a plain file"_s);
    if (!ownedByUs(info))
        return refused(u"it belongs to another user"_s);
    *file = info;
    return {};
}

Verdict examineCompanions(const QString &realPath, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        struct stat info
        {
        };
        if (!lstatPath(realPath + suffix, &info))
            continue;
        if (S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode) || !ownedByUs(info))
            return refused(u"its \"%1\" file is not the user's own plain file"_s.arg(suffix));
    }
    return {};
}

} // namespace

void makeFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    int next = clean.indexOf(u'/', 1);
    for (;;) {
        const QString prefix = next < 0 ? clean : clean.left(next);
        struct stat info
        {
        };
        if (!lstatPath(prefix, &info) && errno == ENOENT)
            ::mkdir(native(prefix).constData(), 0700);
        if (next < 0)
            return;
        next = clean.indexOf(u'/', next + 1);
    }
}

FolderState privateFolder(const QString &folder, const FolderRules &rules)
{
    if (rules.create)
        makeFolder(folder);
    const QString target = rules.throughLinks ? resolved(folder) : folder;
    if (target.isEmpty())
        return FolderState::Missing;
    // Opened, so that the checks and the mode change reach the folder looked at; O_DIRECTORY
    // refuses a FIFO before its open could wait.
    const int fd = ::open(native(target).constData(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC |
                                  (rules.throughLinks ? 0 : O_NOFOLLOW));
    struct stat info
    {
    };
    if (fd < 0) {
        // A folder this process may not read is still judged by its owner and mode.
        if (errno != EACCES)
            return FolderState::Missing;
        const bool described =
                rules.throughLinks ? statPath(target, &info) : lstatPath(target, &info);
        return described ? judged(info, -1, rules) : FolderState::Missing;
    }
    const FolderState state =
            ::fstat(fd, &info) == 0 ? judged(info, fd, rules) : FolderState::Missing;
    ::close(fd);
    return state;
}

Verdict prepare(const QString &path, const Options &options)
{
    // A folder left open to others (shared on purpose, or its mode cannot change) is used as
    // it is: the file's own mode keeps it private.
    const FolderState folder = privateFolder(QFileInfo(path).absolutePath(),
                                             { true, true, FolderRules::OthersAccess::TakeAway });
    if (folder == FolderState::Missing)
        return {}; // opening fails by itself and says why
    if (folder == FolderState::OthersFolder)
        return refused(u"its folder belongs to another user"_s);

    struct stat probe
    {
    };
    if (!lstatPath(path, &probe) && errno == ENOENT)
        createEmpty(path);

    struct stat file
    {
    };
    QString realPath;
    const Verdict verdict = examine(path, &file, &realPath);
    if (!verdict.usable)
        return verdict;
    if (options.sizeLimit >= 0 && file.st_size > options.sizeLimit)
        return refused(u"it is larger than %1 bytes"_s.arg(options.sizeLimit));
    takeAwayOthersAccess(realPath, file);
    return examineCompanions(realPath, options.companionSuffixes);
}

} // namespace PrivateFile
