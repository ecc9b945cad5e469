#include "app/singleinstance.h"

#include "app/instancechannel.h"
#include "app/windowsurface.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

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
    QByteArray request = knock == Knock::Show ? "show" : InstanceChannel::quietKnock;
    // The desktop's permission to raise a window goes to the instance that raises it.
    if (const QString token = WindowSurface::startActivationToken();
        knock == Knock::Show && !token.isEmpty()) {
        request = QJsonDocument(QJsonObject { { u"command"_s, u"show"_s },
                                              { u"activation_token"_s, token } })
                          .toJson(QJsonDocument::Compact) +
                '\n';
    }
    // No answer is awaited: an instance busy for seconds is still running, and this start
    // leaves either way.
    socket.write(request);
    socket.waitForBytesWritten(writeMs);
    return true;
}

} // namespace SingleInstance
