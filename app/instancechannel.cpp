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
        QTimer::singleShot(requestWaitMs, socket, [socket] {
            if (socket->property("requestRead").toBool())
                return;
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
        if (socket->bytesAvailable() > 0)
            onRequestBytes(socket);
    }
}

void InstanceChannel::onRequestBytes(QLocalSocket *socket)
{
    if (socket->property("requestRead").toBool())
        return;
    const Reply reply(socket);
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestBytes) {
            socket->setProperty("requestRead", true);
            reply.send(usageError(u"request too long"_s));
        }
        // Until the line is complete nothing happens, so a caller that hangs up early
        // changes nothing.
        return;
    }
    socket->setProperty("requestRead", true);
    const QByteArray line = socket->readLine(maxRequestBytes + 1).trimmed();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject request = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !request.value("command"_L1).isString()) {
        reply.send(usageError(u"malformed request"_s));
        return;
    }
    m_handler(request, reply);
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
