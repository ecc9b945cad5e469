#include "app/singleinstance.h"

namespace SingleInstance {

QString serverName()
{
    // Named pipes live in the session's own namespace, so the plain name is per user.
    return QStringLiteral("tovivpn-ui-single");
}

} // namespace SingleInstance
