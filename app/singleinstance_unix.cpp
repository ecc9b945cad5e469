#include "app/singleinstance.h"

#include "ipc/peeruser.h"
#include "settings/privatefile.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace SingleInstance {
namespace {

const QString entryName = u"tovivpn-ui-single"_s;

// A folder only this user can enter and nobody else could have placed the entry in: the
// folder itself, never a link, owned by the user with no access for others.
bool isPrivateFolder(const QString &path, bool create)
{
    return PrivateFile::privateFolder(
                   path, { create, false, PrivateFile::FolderRules::OthersAccess::Refuse }) ==
            PrivateFile::FolderState::Private;
}

} // namespace

QString serverName()
{
    // A runtime folder that is gone, shared or someone else's (common after `su`) would
    // leave each start alone with its own server, or hand the knock to a stranger.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && isPrivateFolder(runtimeDir, false))
        return QDir(runtimeDir).filePath(entryName);

    // Otherwise a folder of our own in the temporary folder; another user can take that
    // name first, and then the user's cache folder serves instead.
    const QString uid = QString::number(::getuid());
    const QString inTemp = QDir::temp().filePath(u"tovivpn-"_s + uid);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inCache = QDir(cache).filePath(u"tovivpn-"_s + uid);
    QString folder;
    if (isPrivateFolder(inTemp, true))
        folder = inTemp;
    else if (!cache.isEmpty() && QDir().mkpath(cache) && isPrivateFolder(inCache, true))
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
    const std::optional<uint> user = socketPeerUser(socket.socketDescriptor());
    if (user == ::getuid())
        return true;
    if (user)
        qWarning("single-instance peer of user id %u refused", *user);
    return false;
}

} // namespace SingleInstance
