#include "app/instancechannel.h"

#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

void InstanceChannel::Reply::send(const QJsonObject &answer) const
{
    if (!m_socket)
        return;
    m_socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    // Closes once the answer is written; the socket deletes itself when it has.
    m_socket->disconnectFromServer();
}

InstanceChannel::InstanceChannel(QLocalServer &server, Handler handler, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_handler(std::move(handler))
    , m_peerCheck(SingleInstance::peerIsThisUser)
{
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    // Callers that knocked while the window was still loading are served too.
    if (m_server.hasPendingConnections())
        QTimer::singleShot(0, this, &InstanceChannel::onNewConnection);
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!m_peerCheck(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A caller that never finishes its line does not hold a connection for good.
        auto *requestTimer = new QTimer(socket);
        requestTimer->setSingleShot(true);
        connect(requestTimer, &QTimer::timeout, socket, &QLocalSocket::abort);
        requestTimer->start(requestWaitMs);
        const auto readRequest = [this, socket, requestTimer] {
            if (!takeRequest(socket))
                return;
            // One request per connection: whatever follows it is not read.
            requestTimer->stop();
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        if (socket->bytesAvailable() > 0)
            readRequest();
    }
}

bool InstanceChannel::takeRequest(QLocalSocket *socket)
{
    const Reply reply(socket);
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() <= maxRequestBytes) {
            // Until the line is complete nothing happens, so a caller that hangs up early
            // changes nothing.
            return false;
        }
        reply.send(usageError(u"request too long"_s));
        return true;
    }
    const QByteArray line = socket->readLine(maxRequestBytes + 1).trimmed();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject request = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !request.value("command"_L1).isString()) {
        reply.send(usageError(u"malformed request"_s));
        return true;
    }
    m_handler(request, reply);
    return true;
}

InstanceChannel::Answer InstanceChannel::ask(const QString &serverName, const QJsonObject &request,
                                             int connectMs, int answerMs,
                                             const PeerCheck &peerCheck)
{
    Answer answer;
    if (serverName.isEmpty())
        return answer;
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectMs))
        return answer;
    if (!peerCheck(socket)) {
        answer.outcome = Outcome::Untrusted;
        return answer;
    }
    answer.outcome = Outcome::NoAnswer;
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer deadline =
            answerMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(answerMs);
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return answer;
        const qint64 remaining = deadline.remainingTime();
        if (!socket.waitForReadyRead(remaining < 0 ? -1 : int(remaining)) && !socket.canReadLine())
            return answer;
    }
    const QJsonDocument document = QJsonDocument::fromJson(socket.readLine(1 << 20).trimmed());
    if (!document.isObject())
        return answer;
    answer.outcome = Outcome::Answered;
    answer.message = document.object();
    return answer;
}

QJsonObject InstanceChannel::done(QJsonObject members)
{
    members.insert(u"result"_s, u"done"_s);
    return members;
}

QJsonObject InstanceChannel::failed(const QString &reason)
{
    return { { u"result"_s, u"failed"_s }, { u"reason"_s, reason } };
}

QJsonObject InstanceChannel::usageError(const QString &reason)
{
    return { { u"result"_s, u"usage"_s }, { u"reason"_s, reason } };
}
