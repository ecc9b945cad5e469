#include "app/singleinstance.h"

#include "ipc/win32/pipepeer.h"

#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace SingleInstance {

QString serverName()
{
    return u"tovivpn-ui-single"_s;
}

bool peerIsThisUser(const QLocalSocket &socket)
{
    // Pipe names are machine-wide: another user's process could knock, or serve the name
    // first, and the channel carries connect, disconnect and quit.
    if (win32::pipePeerIsThisUser(reinterpret_cast<void *>(socket.socketDescriptor())))
        return true;
    qWarning("single-instance peer of another user refused");
    return false;
}

} // namespace SingleInstance
