// The single-instance server's requests as a hostile caller of the same user sends them: the
// input is cut into the writes the caller makes, and the caller hangs up at the end or is
// cut off. What the served channel hands its handler must be what reading the same bytes
// at once gives, at most one request per connection, and never more than one request's
// worth of bytes may be held for a caller.
#include "fuzzsupport.h"

#include "app/instancechannel.h"
#include "app/instanceserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype heldAtMost = InstanceChannel::maxRequestBytes + 1;

[[noreturn]] void fail(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.left(300).constData());
    std::abort();
}

QByteArray shown(const InstanceChannel::Parsed &parsed)
{
    return QByteArray::number(int(parsed.heard)) + ' ' +
            QJsonDocument(parsed.request).toJson(QJsonDocument::Compact);
}

// A decision, once made on what has arrived, is the one made on everything that follows.
InstanceChannel::Parsed readInPieces(const QByteArrayList &writes, bool hangUp)
{
    QByteArray received;
    InstanceChannel::Parsed decided;
    for (const QByteArray &bytes : writes) {
        received.append(bytes.first(qMin(bytes.size(), heldAtMost - received.size())));
        const InstanceChannel::Parsed parsed = InstanceChannel::parseRequest(received, false);
        if (decided.heard == InstanceChannel::Heard::Incomplete)
            decided = parsed;
        else if (shown(parsed) != shown(decided))
            fail("a later read changed a decision:", shown(decided) + " then " + shown(parsed));
    }
    if (decided.heard == InstanceChannel::Heard::Incomplete)
        decided = InstanceChannel::parseRequest(received, hangUp);
    if (hangUp && decided.heard == InstanceChannel::Heard::Incomplete)
        fail("a caller that hung up left its request undecided");
    if (decided.heard == InstanceChannel::Heard::Request &&
        !decided.request.value("command"_L1).isString())
        fail("a request without a command string:", shown(decided));
    return decided;
}

struct Served
{
    Served()
    {
        name = FuzzSupport::sandbox() + u"/instance/single"_s;
        if (!QDir().mkpath(QFileInfo(name).absolutePath()) ||
            server.listen(name) != InstanceServer::ListenResult::Listening)
            fail("cannot listen at", name.toUtf8());
        QObject::connect(&server, &InstanceServer::newConnection, [this] { ++taken; });
    }

    void checkHeld() const
    {
        for (const QLocalSocket *socket : server.findChildren<QLocalSocket *>()) {
            if (socket->bytesAvailable() > heldAtMost)
                fail("the server holds more than one request's worth for a caller");
        }
    }

    QString name;
    InstanceServer server;
    int taken = 0; // connections the server has accepted
    QList<QJsonObject> requests;
    InstanceChannel channel { server,
                              [this](const QJsonObject &request,
                                     const InstanceChannel::Reply &reply) {
                                  requests.append(request);
                                  reply.send(InstanceChannel::done());
                              } };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::sandbox();
    FuzzSupport::ensureApplication();
    static Served served;

    ByteReader input(data, size);
    const bool hangUp = input.pick(2) == 1;
    QByteArrayList writes;
    while (!input.atEnd())
        writes.append(input.bytes(255));
    // Whatever the caller leaves unsaid, the server ends the connection in the end: as if
    // the caller had hung up.
    const InstanceChannel::Parsed expected = readInPieces(writes, true);
    readInPieces(writes, hangUp);

    served.requests.clear();
    const int takenBefore = served.taken;
    QLocalSocket caller;
    caller.connectToServer(served.name);
    if (!caller.waitForConnected(1000))
        fail("cannot reach the server");
    for (const QByteArray &bytes : writes) {
        caller.write(bytes);
        caller.waitForBytesWritten(1000);
        while (FuzzSupport::processEvents()) { }
        served.checkHeld();
    }
    if (hangUp)
        caller.disconnectFromServer();
    else
        caller.abort();
    const auto finished = [takenBefore] {
        return served.taken > takenBefore && served.server.openConnections() == 0;
    };
    for (int round = 0; round < 4000 && !finished(); ++round) {
        if (!FuzzSupport::processEvents())
            QThread::usleep(500);
    }
    if (!finished())
        fail("a connection outlived its caller");

    const bool handed = expected.heard == InstanceChannel::Heard::Request;
    if (served.requests.size() != (handed ? 1 : 0))
        fail("the handler saw a different number of requests:",
             QByteArray::number(served.requests.size()) + " for " + shown(expected));
    if (handed && served.requests.constFirst() != expected.request)
        fail("the handler saw a different request:", shown(expected));
    return 0;
}
