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

Verdict prepare(const QString &path, const Options &options)
{
    const QString folder = QFileInfo(path).absolutePath();
    makeFolder(folder);
    struct stat folderInfo
    {
    };
    const QString realFolder = resolved(folder);
    if (realFolder.isEmpty() || !statPath(realFolder, &folderInfo) || !S_ISDIR(folderInfo.st_mode))
        return {}; // opening fails by itself and says why
    if (!ownedByUs(folderInfo))
        return refused(u"its folder belongs to another user"_s);
    // A folder shared on purpose (sticky, as /tmp) stays as it is, even for root.
    if (!(folderInfo.st_mode & S_ISVTX))
        takeAwayOthersAccess(realFolder, folderInfo);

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
