#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SingleInstance {
namespace {

const QString entryName = u"tovivpn-ui-single"_s;

} // namespace

bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString serverName()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        return QDir(runtimeDir).filePath(entryName);

    // Without a runtime folder, a folder of our own in the temporary folder; another user
    // can take that name first, and then the user's cache folder serves instead.
    const QString uid = QString::number(::getuid());
    const QString inTemp = QDir::temp().filePath(u"tovivpn-"_s + uid);
    if (ensurePrivateFolder(inTemp))
        return QDir(inTemp).filePath(entryName);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inCache = QDir(cache).filePath(u"tovivpn-"_s + uid);
    if (!cache.isEmpty() && QDir().mkpath(cache) && ensurePrivateFolder(inCache))
        return QDir(inCache).filePath(entryName);
    qWarning("no private folder for the single-instance server (%ls and %ls are not usable)",
             qUtf16Printable(inTemp), qUtf16Printable(inCache));
    return {};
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
