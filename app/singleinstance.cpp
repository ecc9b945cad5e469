#include "app/singleinstance.h"

#include <QLocalSocket>

namespace SingleInstance {

bool askRunningInstanceToShow()
{
    constexpr int waitMs = 200;
    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write("show");
    socket.flush();
    socket.waitForBytesWritten(waitMs);
    return true;
}

} // namespace SingleInstance
