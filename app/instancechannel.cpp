/*
 * Carries one JSON request per local-socket connection between a caller and the running instance.
 * On the server side, serve checks the peer, caps and times the read, and lets parseRequest decide
 * from the bytes so far whether a request is complete. A request that is heard goes to the handler
 * with a Reply, which writes one line and closes. On the caller side, ask connects, checks the
 * peer, writes the request and waits for one answer line. done, failed and usageError build the
 * answer objects both sides use.
 */
#include "app/instancechannel.h"

#include "app/instanceserver.h"
#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QJsonObject showRequest()
{
    return { { u"command"_s, u"show"_s } };
}

} // namespace

void InstanceChannel::Reply::send(const QJsonObject &answer) const
{
    // A knocking caller has gone already; nothing is written to a closed socket.
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    // One compact JSON object and a newline: the line that ask waits for with canReadLine.
    m_socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    // Closes once the answer is written; the socket deletes itself when it has.
    m_socket->disconnectFromServer();
}

InstanceChannel::Platform InstanceChannel::systemPlatform()
{
    return { SingleInstance::peerIsThisUser };
}

InstanceChannel::InstanceChannel(InstanceServer &server, Handler handler, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_handler(std::move(handler))
    , m_platform(systemPlatform())
{
    connect(&m_server, &InstanceServer::newConnection, this, &InstanceChannel::onNewConnection);
    // Callers that knocked while the window was still loading are served too.
    if (m_server.hasPendingConnections())
        QTimer::singleShot(0, this, &InstanceChannel::onNewConnection);
}

void InstanceChannel::onNewConnection()
{
    // Drains every queued connection, since one signal may stand for several.
    while (QLocalSocket *socket = m_server.nextPendingConnection())
        serve(socket);
}

void InstanceChannel::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // With no peer check set, every connection is refused.
    if (!m_platform.peerIsTrusted || !m_platform.peerIsTrusted(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Whatever a caller streams, no more than one request's worth is held for it: the
    // socket stops reading when its buffer is full.
    socket->setReadBufferSize(maxRequestBytes + 1);
    // A caller that never finishes its line does not hold a connection for good.
    auto *requestTimer = new QTimer(socket);
    requestTimer->setSingleShot(true);
    requestTimer->start(requestWaitMs);
    // One request per connection: once it is heard, nothing more is read.
    const auto stopListening = [this, socket, requestTimer] {
        requestTimer->stop();
        disconnect(socket, nullptr, this, nullptr);
    };
    auto received = std::make_shared<QByteArray>();
    const auto hear = [this, socket, received, stopListening](bool callerClosed) {
        // Reads at most what is left of maxRequestBytes + 1, so received never grows past that;
        // the one extra byte is how an unended line is recognised as too long.
        received->append(socket->read(maxRequestBytes + 1 - received->size()));
        const Parsed parsed = parseRequest(*received, callerClosed);
        if (parsed.heard == Heard::Incomplete)
            return;
        stopListening();
        const Reply reply(socket);
        // Heard::Nothing gets no reply, because the caller has already closed.
        if (parsed.heard == Heard::Request)
            m_handler(parsed.request, reply);
        else if (parsed.heard == Heard::Malformed)
            reply.send(usageError(u"malformed request"_s));
        else if (parsed.heard == Heard::TooLong)
            reply.send(usageError(u"request too long"_s));
    };
    // On timeout the socket is aborted; its disconnected signal then only deletes it, because
    // stopListening removed this channel's connections.
    connect(requestTimer, &QTimer::timeout, this, [socket, stopListening] {
        stopListening();
        socket->abort();
    });
    connect(socket, &QLocalSocket::readyRead, this, [hear] { hear(false); });
    connect(socket, &QLocalSocket::disconnected, this, [hear] { hear(true); });
    // Bytes that arrived before these connections were made raise no new readyRead, so they are
    // read now.
    if (socket->bytesAvailable() > 0)
        hear(false);
}

// Example: "show" followed by the caller closing gives a show request, as does "show\n";
// {"command":"quit"}\n gives that object; {"x":1}\n is Malformed; more than maxRequestBytes
// without a newline is TooLong even before the caller closes.
InstanceChannel::Parsed InstanceChannel::parseRequest(QByteArrayView received, bool callerClosed)
{
    const QByteArrayView head =
            received.first(qMin<qsizetype>(received.size(), maxRequestBytes + 1));
    const qsizetype lineEnd = head.indexOf('\n');
    if (lineEnd < 0) {
        if (head.size() > maxRequestBytes)
            return { Heard::TooLong, {} };
        if (!callerClosed)
            return {};
        // The plain knock: "show" or nothing at all, and the caller gone.
        const QByteArray knock = head.toByteArray().trimmed();
        // Any other text without a line end is ignored.
        if (knock.isEmpty() || knock == "show")
            return { Heard::Request, showRequest() };
        return { Heard::Nothing, {} };
    }
    const QByteArray line = head.first(lineEnd).toByteArray().trimmed();
    if (line == "show")
        return { Heard::Request, showRequest() };
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject request = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !request.value("command"_L1).isString())
        return { Heard::Malformed, {} };
    return { Heard::Request, request };
}

// An empty name or a failed connect returns the default Answer untouched, and a failed peer check
// gives Untrusted. A dropped connection, an expired deadline or a line that is not a JSON object
// gives NoAnswer; anything else is Answered.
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
        // remainingTime is -1 for Forever, which waitForReadyRead also takes as no limit; a wait
        // that fails but has left a full line still counts.
        if (!socket.waitForReadyRead(remaining < 0 ? -1 : int(remaining)) && !socket.canReadLine())
            return answer;
    }
    // At most 1 << 20 bytes of the answer line are read.
    const QJsonDocument document = QJsonDocument::fromJson(socket.readLine(1 << 20).trimmed());
    if (!document.isObject())
        return answer;
    answer.outcome = Outcome::Answered;
    answer.message = document.object();
    return answer;
}

// Adds result "done" to the given members, replacing any "result" already among them.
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
