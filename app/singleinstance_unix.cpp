#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace SingleInstance {
namespace {

const QString entryName = u"tovivpn-ui-single"_s;

bool isPrivateFolder(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

bool ensurePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

QString serverName()
{
    // A runtime folder that is gone, shared or someone else's (common after `su`) would
    // leave each start alone with its own server, or hand the knock to a stranger.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && isPrivateFolder(runtimeDir))
        return QDir(runtimeDir).filePath(entryName);

    // Otherwise a folder of our own in the temporary folder; another user can take that
    // name first, and then the user's cache folder serves instead.
    const QString uid = QString::number(::getuid());
    const QString inTemp = QDir::temp().filePath(u"tovivpn-"_s + uid);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inCache = QDir(cache).filePath(u"tovivpn-"_s + uid);
    QString folder;
    if (ensurePrivateFolder(inTemp))
        folder = inTemp;
    else if (!cache.isEmpty() && QDir().mkpath(cache) && ensurePrivateFolder(inCache))
        folder = inCache;
    // Said once: the name is looked up more than once in a start.
    static QString warnedAbout;
    if (!runtimeDir.isEmpty() && std::exchange(warnedAbout, runtimeDir) != runtimeDir)
        qWarning("XDG_RUNTIME_DIR (%ls) is missing, not a folder or not private to this user; "
                 "the single-instance server goes to %ls",
                 qUtf16Printable(runtimeDir),
                 qUtf16Printable(folder.isEmpty() ? u"no folder"_s : folder));
    if (folder.isEmpty()) {
        qWarning("no private folder for the single-instance server (%ls and %ls are not usable)",
                 qUtf16Printable(inTemp), qUtf16Printable(inCache));
        return {};
    }
    return QDir(folder).filePath(entryName);
}

bool peerIsThisUser(const QLocalSocket &socket)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    const auto descriptor = int(socket.socketDescriptor());
    if (descriptor < 0 ||
        ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    if (credentials.uid == ::getuid())
        return true;
    qWarning("single-instance peer of user id %u refused", unsigned(credentials.uid));
    return false;
}

} // namespace SingleInstance
