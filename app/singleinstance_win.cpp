#include "app/singleinstance.h"

namespace SingleInstance {

QString serverName()
{
    // Named pipes live in the session's own namespace, so the plain name is per user.
    return QStringLiteral("tovivpn-ui-single");
}

bool peerIsThisUser(const QLocalSocket &)
{
    return true;
}

bool ensurePrivateFolder(const QString &)
{
    return true;
}

} // namespace SingleInstance
