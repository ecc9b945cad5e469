#include "app/singleinstance.h"

#include "app/instancechannel.h"

#include <QLocalSocket>

namespace SingleInstance {

bool knockOnRunningInstance(Knock knock)
{
    constexpr int connectMs = 200;
    constexpr int writeMs = 200;
    const QString name = serverName();
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectMs) || !peerIsThisUser(socket))
        return false;
    // No answer is awaited: an instance busy for seconds is still running, and this start
    // leaves either way.
    socket.write(knock == Knock::Show ? "show" : InstanceChannel::quietKnock);
    socket.waitForBytesWritten(writeMs);
    return true;
}

} // namespace SingleInstance
