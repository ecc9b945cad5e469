/*
 * Drives DevDaemon end to end over its local socket. ScriptedClient writes newline-framed JSON and
 * queues every decoded reply, and each test starts a daemon from the options set in init, shakes
 * hands with the token the daemon wrote, then sends commands and reads the replies in order. Some
 * steps come from the daemon side instead, through its methods or through text commands to
 * ControlChannel, and the sign-in page is exercised with raw HTTP. Short delays in the options
 * keep pushes, reconnects, update steps and restarts fast. The waiting helpers poll with
 * QTest::qWait so that the daemon, which runs in this thread, keeps working.
 */
#include "devdaemon/controlchannel.h"
#include "devdaemon/devdaemon.h"
#include "devdaemon/ziparchive.h"
#include "ipc/lineframer.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for every wait on the daemon; when it runs out, a helper returns an empty value
// rather than failing on its own.
constexpr int waitMs = 5000;

// A client that speaks the pipe protocol line by line and keeps every message it gets.
class ScriptedClient
{
public:
    bool open(const QString &path)
    {
        // Connected before connectToServer so that no bytes are missed. LineFramer hands over each
        // complete line, and a line that is not a JSON object is stored as an empty object.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            framer.feed(socket.readAll(), [this](QByteArrayView line) {
                messages.append(QJsonDocument::fromJson(line.toByteArray()).object());
            });
        });
        socket.connectToServer(path);
        return socket.waitForConnected(waitMs);
    }

    void sendLine(const QByteArray &line)
    {
        socket.write(line + '\n');
        socket.flush();
    }

    void send(const QJsonObject &message)
    {
        sendLine(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }

    // An undefined payload leaves the 'payload' key out entirely, which is how the 'no payload'
    // rows are sent.
    void command(const QString &name, const QJsonValue &payload = QJsonValue::Undefined)
    {
        QJsonObject message { { u"cmd"_s, name } };
        if (!payload.isUndefined())
            message.insert(u"payload"_s, payload);
        send(message);
    }

    // The values must match exactly: the handshake rows show that a version sent as text, or a
    // version 2, is refused.
    void handshake(const QString &token)
    {
        send(QJsonObject {
                { u"magic"_s, u"TOVIVPN_IPC"_s }, { u"token"_s, token }, { u"version"_s, 1 } });
    }

    // The next message not yet taken; an empty object when none arrives in time.
    QJsonObject next(int timeoutMs = waitMs)
    {
        // Polls every 10 ms while the event loop runs. Messages are never removed, so cursor marks
        // how far the test has read, and a timeout leaves it unchanged.
        QDeadlineTimer deadline(timeoutMs);
        while (cursor >= messages.size() && !deadline.hasExpired())
            QTest::qWait(10);
        return cursor < messages.size() ? messages.at(cursor++) : QJsonObject();
    }

    // The next message of this type, skipping others (status pushes, for one).
    QJsonObject next(const QString &type, int timeoutMs = waitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The remaining time is clamped at zero, so after the deadline one more call still
            // returns a message that is already queued, without waiting. An empty result means
            // time ran out and ends the search.
            const QJsonObject message = next(int(qMax<qint64>(0, deadline.remainingTime())));
            if (message.isEmpty() || message.value("type"_L1).toString() == type)
                return message;
        }
    }

    // A close is seen only through the socket state, which needs the event loop that qWait keeps
    // running.
    bool waitForClosed(int timeoutMs = waitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
            QTest::qWait(10);
        return socket.state() == QLocalSocket::UnconnectedState;
    }

    QLocalSocket socket;
    LineFramer framer;
    QList<QJsonObject> messages;
    // Index of the message that next() hands out next.
    qsizetype cursor = 0;
};

// code stays 0 when no status line arrived, since toInt on empty text gives 0.
struct HttpReply
{
    int code = 0;
    QByteArray body;
};

// A raw HTTP/1.1 exchange with the sign-in page: loopback only, no proxy in the way. The
// page runs in this thread, so the wait keeps the event loop turning.
HttpReply httpRequest(const QUrl &url, const QByteArray &method, const QByteArray &body = {})
{
    QTcpSocket socket;
    QByteArray response;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { response += socket.readAll(); });
    socket.connectToHost(url.host(), quint16(url.port()));
    // Content-Type and Content-Length are sent only when there is a body, so the GET requests
    // carry neither.
    QByteArray request = method + ' ' + url.path().toUtf8() +
            " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n";
    socket.write(request + "\r\n" + body);
    QDeadlineTimer deadline(waitMs);
    // The reply counts as complete only once the server closes the connection; until then this
    // polls, for up to waitMs.
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        QTest::qWait(10);
    HttpReply reply;
    // The status code follows 'HTTP/1.1 ', nine characters in: for 'HTTP/1.1 410 Gone', mid(9, 3)
    // gives '410'.
    reply.code = response.mid(9, 3).toInt();
    // The body is everything after the blank line that ends the headers.
    reply.body = response.mid(response.indexOf("\r\n\r\n") + 4);
    return reply;
}

// Accepted as it stands, with no transport and no rules; the validation rows start from it and
// change one key.
QJsonObject validConnectPayload()
{
    return QJsonObject {
        { u"games"_s, false },
        { u"split_default_route"_s, u"vpn"_s },
        { u"split_rules"_s, QJsonArray() },
        { u"whitelist"_s, false },
    };
}

} // namespace

class TestDevDaemon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handshake_data();
    void handshake();
    void handshakeFaults();
    void badLinesGetAnErrorAndServingGoesOn_data();
    void badLinesGetAnErrorAndServingGoesOn();
    void connectPayloadIsValidated_data();
    void connectPayloadIsValidated();
    void connectAndDisconnectReportTheirSequence();
    void tunnelFaults();
    void killSwitchMode_data();
    void killSwitchMode();
    void signInThroughThePage();
    void signInCanBeCancelledAndSignedOut();
    void diagnosticsArchive();
    void updateFlowEndsWithARestartedDaemon();
    void updateFailures();
    void updateAppliedUnaskedAndLogoutAnsweredLate();
    void shutdownStopsServing();
    void controlLines_data();
    void controlLines();
    void controlRunsScenarioStepsLater();

private:
    std::unique_ptr<ScriptedClient> readyClient();

    // Recreated in init for every test row, so socket and token paths never clash between rows.
    std::unique_ptr<QTemporaryDir> m_folder;
    DevDaemonOptions m_options;
    std::unique_ptr<DevDaemon> m_daemon;

    // Builds the daemon from m_options as they stand, so a test changes options before calling
    // this; start's error text is shown if it fails.
    void startDaemon()
    {
        m_daemon = std::make_unique<DevDaemon>(m_options);
        QString error;
        QVERIFY2(m_daemon->start(&error), qPrintable(error));
    }
};

void TestDevDaemon::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_options = DevDaemonOptions();
    m_options.socketPath = m_folder->filePath(u"daemon.sock"_s);
    // A nested path inside the temporary folder; start writes the token there, and the handshake
    // test reads it back.
    m_options.tokenPath = m_folder->filePath(u"programdata/ToviVPN/pipe.token"_s);
    m_options.daemonVersion = u"1.2.3"_s;
    m_options.signedIn = true;
    m_options.quiet = true;
    // Short intervals make pushes, update steps, the restart and the tunnel steps happen well
    // within the waits. The silence checks wait a multiple of statusPushMs.
    m_options.statusPushMs = 300;
    m_options.updateStepMs = 20;
    m_options.restartDelayMs = 300;
    m_options.tunnel.connectDelayMs = 200;
    m_options.tunnel.reconnectStepMs = 100;
    m_options.tunnel.trafficTickMs = 50;
}

void TestDevDaemon::cleanup()
{
    // The daemon goes first, so it is down before the folder holding its socket and token is
    // deleted.
    m_daemon.reset();
    m_folder.reset();
}

// Null when the socket cannot connect or the first reply is not 'ready'. It reads the daemon's
// current token each time, so after a restart it uses the new one.
std::unique_ptr<ScriptedClient> TestDevDaemon::readyClient()
{
    auto client = std::make_unique<ScriptedClient>();
    if (!client->open(m_options.socketPath))
        return {};
    client->handshake(m_daemon->token());
    if (client->next().value("type"_L1) != "ready"_L1)
        return {};
    return client;
}

void TestDevDaemon::handshake_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expectedType");

    // @TOKEN@ is replaced with the real token in handshake(), because the token exists only once
    // the daemon has started.
    const QByteArray token = "@TOKEN@";
    QTest::newRow("valid") << R"({"magic":"TOVIVPN_IPC","token":"@TOKEN@","version":1})"_ba
                           << u"ready"_s;
    QTest::newRow("wrong magic") << R"({"magic":"TOVI","token":"@TOKEN@","version":1})"_ba
                                 << u"error"_s;
    QTest::newRow("wrong token") << R"({"magic":"TOVIVPN_IPC","token":"nope","version":1})"_ba
                                 << u"error"_s;
    QTest::newRow("empty token") << R"({"magic":"TOVIVPN_IPC","token":"","version":1})"_ba
                                 << u"error"_s;
    QTest::newRow("version as text")
            << R"({"magic":"TOVIVPN_IPC","token":"@TOKEN@","version":"1"})"_ba << u"error"_s;
    QTest::newRow("version 2") << R"({"magic":"TOVIVPN_IPC","token":"@TOKEN@","version":2})"_ba
                               << u"error"_s;
    QTest::newRow("a command first") << R"({"cmd":"status"})"_ba << u"error"_s;
    QTest::newRow("not JSON") << "hello"_ba << u"error"_s;
    QTest::newRow("an array") << R"(["TOVIVPN_IPC","@TOKEN@",1])"_ba << u"error"_s;
}

void TestDevDaemon::handshake()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expectedType);
    startDaemon();
    QFile tokenFile(m_options.tokenPath);
    QVERIFY(tokenFile.open(QIODevice::ReadOnly));
    // The file holds the token, possibly with surrounding whitespace, and the token has at least
    // 32 characters.
    QCOMPARE(QString::fromUtf8(tokenFile.readAll()).trimmed(), m_daemon->token());
    QVERIFY(m_daemon->token().size() >= 32);

    ScriptedClient client;
    QVERIFY(client.open(m_options.socketPath));
    client.sendLine(line.replace("@TOKEN@", m_daemon->token().toUtf8()));
    const QJsonObject answer = client.next();
    QCOMPARE(answer.value("type"_L1).toString(), expectedType);
    // An accepted handshake answers with the daemon version, and the session then serves commands.
    if (expectedType == "ready"_L1) {
        QCOMPARE(answer.value("version"_L1).toString(), u"1.2.3"_s);
        client.command(u"ping"_s);
        QCOMPARE(client.next().value("version"_L1).toString(), u"1.2.3"_s);
        return;
    }
    // Every refusal sends an error starting 'handshake refused', and the daemon then closes the
    // connection.
    QVERIFY(answer.value("error"_L1).toString().startsWith("handshake refused"_L1));
    QVERIFY(client.waitForClosed());
}

void TestDevDaemon::handshakeFaults()
{
    // 200 ms, so the silent client below is dropped well within waitMs.
    m_options.handshakeTimeoutMs = 200;
    startDaemon();
    // A client that never introduces itself is sent away.
    ScriptedClient silent;
    QVERIFY(silent.open(m_options.socketPath));
    QCOMPARE(silent.next().value("error"_L1).toString(),
             u"handshake refused: handshake timed out"_s);
    QVERIFY(silent.waitForClosed());

    // Refuses the next handshake even when it carries the right token.
    m_daemon->refuseHandshakes(1);
    ScriptedClient refused;
    QVERIFY(refused.open(m_options.socketPath));
    refused.handshake(m_daemon->token());
    QCOMPARE(refused.next().value("type"_L1).toString(), u"error"_s);
    QVERIFY(refused.waitForClosed());

    // A slow "ready": commands sent meanwhile are answered after it, in order.
    m_daemon->setReadyDelay(300);
    ScriptedClient slow;
    QVERIFY(slow.open(m_options.socketPath));
    slow.handshake(m_daemon->token());
    slow.command(u"ping"_s);
    slow.command(u"status"_s);
    // Nothing arrives in the first 100 ms: the 300 ms ready delay also holds back the answers to
    // the commands queued behind the handshake.
    QCOMPARE(slow.next(100), QJsonObject());
    QCOMPARE(slow.next().value("type"_L1).toString(), u"ready"_s);
    QCOMPARE(slow.next().value("type"_L1).toString(), u"pong"_s);
    QCOMPARE(slow.next().value("type"_L1).toString(), u"status"_s);

    // The silent client and the refused client count as refused, and the slow one as accepted.
    const QJsonObject counts = m_daemon->report().value("counts"_L1).toObject();
    QCOMPARE(counts.value("handshakes_refused"_L1).toInt(), 2);
    QCOMPARE(counts.value("handshakes_accepted"_L1).toInt(), 1);
}

void TestDevDaemon::badLinesGetAnErrorAndServingGoesOn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expectedError");

    // Lines that are not JSON objects, invalid UTF-8 included, are malformed lines; objects
    // without a text cmd are malformed commands; command names are matched case-sensitively.
    QTest::newRow("malformed JSON") << "{\"cmd\":"_ba << u"malformed line"_s;
    QTest::newRow("array") << "[\"status\"]"_ba << u"malformed line"_s;
    QTest::newRow("no cmd") << R"({"payload":{}})"_ba << u"malformed command"_s;
    QTest::newRow("cmd a number") << R"({"cmd":7})"_ba << u"malformed command"_s;
    QTest::newRow("unknown command")
            << R"({"cmd":"teleport"})"_ba << u"unknown command: teleport"_s;
    QTest::newRow("command in other case") << R"({"cmd":"Status"})"_ba << u"unknown command"_s;
    QTest::newRow("invalid UTF-8") << "{\"cmd\":\"\xff\xfe\"}"_ba << u"malformed line"_s;
    // Dropped by the framing without an answer, like any line past 4 MiB.
    QTest::newRow("oversized line") << QByteArray(5 * 1024 * 1024, 'x') << QString();
}

void TestDevDaemon::badLinesGetAnErrorAndServingGoesOn()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expectedError);
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);

    // The ping after the bad line must still be answered, showing the connection survives; for the
    // oversized row the pong is the first reply.
    client->sendLine(line);
    client->command(u"ping"_s);
    if (!expectedError.isEmpty()) {
        const QJsonObject error = client->next();
        QCOMPARE(error.value("type"_L1).toString(), u"error"_s);
        QVERIFY2(error.value("error"_L1).toString().startsWith(expectedError),
                 qPrintable(error.value("error"_L1).toString()));
    }
    QCOMPARE(client->next().value("type"_L1).toString(), u"pong"_s);
}

void TestDevDaemon::connectPayloadIsValidated_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("expectedError"); // empty: accepted

    // with and withoutKey change one key of the accepted payload, and ruleWith changes one field
    // of a valid rule, so each row fails on one thing only.
    const QJsonObject valid = validConnectPayload();
    const auto with = [&valid](const char *key, const QJsonValue &value) {
        QJsonObject payload = valid;
        payload.insert(QLatin1StringView(key), value);
        return payload;
    };
    const auto withoutKey = [&valid](const char *key) {
        QJsonObject payload = valid;
        payload.remove(QLatin1StringView(key));
        return payload;
    };
    const QJsonObject rule { { u"id"_s, u"r1"_s },
                             { u"route"_s, u"direct"_s },
                             { u"type"_s, u"domain"_s },
                             { u"value"_s, u"example.org"_s } };
    const auto ruleWith = [&rule](const char *key, const QJsonValue &value) {
        QJsonObject changed = rule;
        changed.insert(QLatin1StringView(key), value);
        return changed;
    };

    QTest::newRow("as sent without transport") << QJsonValue(valid) << QString();
    QJsonObject full = with("transport", u"reality"_s);
    full.insert(u"split_default_route"_s, u"direct"_s);
    full.insert(u"split_rules"_s, QJsonArray { rule });
    QTest::newRow("reality, direct, one rule") << QJsonValue(full) << QString();
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined)
                                << u"payload must be an object"_s;
    QTest::newRow("payload an array") << QJsonValue(QJsonArray()) << u"payload must be an object"_s;
    QTest::newRow("whitelist missing") << QJsonValue(withoutKey("whitelist")) << u"\"whitelist\""_s;
    QTest::newRow("games as text") << QJsonValue(with("games", u"false"_s)) << u"\"games\""_s;
    QTest::newRow("route Direct") << QJsonValue(with("split_default_route", u"Direct"_s))
                                  << u"\"split_default_route\""_s;
    QTest::newRow("unknown transport")
            << QJsonValue(with("transport", u"carrier pigeon"_s)) << u"\"transport\""_s;
    QTest::newRow("transport a number") << QJsonValue(with("transport", 1)) << u"\"transport\""_s;
    QTest::newRow("rules an object")
            << QJsonValue(with("split_rules", QJsonObject())) << u"\"split_rules\""_s;
    QTest::newRow("rule not an object")
            << QJsonValue(with("split_rules", QJsonArray { u"r1"_s })) << u"split_rules[0]"_s;
    // An empty route counts as invalid. The error names the rule by its index, for example
    // split_rules[1].type for the second rule.
    QTest::newRow("rule without route")
            << QJsonValue(with("split_rules", QJsonArray { ruleWith("route", u""_s) }))
            << u"split_rules[0].route"_s;
    QTest::newRow("rule of unknown type")
            << QJsonValue(with("split_rules", QJsonArray { rule, ruleWith("type", u"port"_s) }))
            << u"split_rules[1].type"_s;
    QTest::newRow("rule value a number")
            << QJsonValue(with("split_rules", QJsonArray { ruleWith("value", 42) }))
            << u"split_rules[0].value"_s;
}

void TestDevDaemon::connectPayloadIsValidated()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QString, expectedError);
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);

    client->command(u"connect"_s, payload);
    const QJsonObject answer = client->next();
    // An accepted payload gets a status of 'connecting'. A refused one gets an error that begins
    // 'connect: ' and names the offending key, and the tunnel stays down.
    if (expectedError.isEmpty()) {
        QCOMPARE(answer.value("type"_L1).toString(), u"status"_s);
        QCOMPARE(answer.value("status"_L1).toString(), u"connecting"_s);
        return;
    }
    QCOMPARE(answer.value("type"_L1).toString(), u"error"_s);
    const QString text = answer.value("error"_L1).toString();
    QVERIFY2(text.startsWith("connect: "_L1) && text.contains(expectedError), qPrintable(text));
    QCOMPARE(m_daemon->tunnel()->state(), u"disconnected"_s);
}

void TestDevDaemon::connectAndDisconnectReportTheirSequence()
{
    // Not signed in at first, so the first connect is refused until signIn is called from the
    // daemon side.
    m_options.signedIn = false;
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    client->command(u"connect"_s, validConnectPayload());
    QCOMPARE(client->next().value("error"_L1).toString(), u"connect: not signed in"_s);
    m_daemon->signIn(u"someone"_s);

    QJsonObject payload = validConnectPayload();
    payload.insert(u"transport"_s, u"reality"_s);
    client->command(u"connect"_s, payload);
    // next(type) skips any other message, such as an extra push, between the expected ones.
    const QJsonObject connecting = client->next(u"status"_s);
    QCOMPARE(connecting.value("status"_L1).toString(), u"connecting"_s);
    QCOMPARE(connecting.value("transport"_L1).toString(), u"reality"_s);
    const QString endpoint = connecting.value("endpoint"_L1).toString();
    QVERIFY2(endpoint.startsWith("127.0.0.1:"_L1), qPrintable(endpoint));

    const QJsonObject connected = client->next(u"status"_s);
    QCOMPARE(connected.value("status"_L1).toString(), u"connected"_s);
    QCOMPARE(connected.value("endpoint"_L1).toString(), endpoint);
    QCOMPARE(connected.value("transport"_L1).toString(), u"reality"_s);
    QCOMPARE(connected.value("authenticated"_L1), QJsonValue(true));
    QCOMPARE(connected.value("username"_L1).toString(), u"someone"_s);
    QVERIFY(!connected.value("ip"_L1).toString().isEmpty());
    const QString since = connected.value("connected_since"_L1).toString();
    // The start time is UTC with a Z suffix and within 10 seconds of now.
    QVERIFY2(since.endsWith(u'Z') &&
                     qAbs(QDateTime::fromString(since, Qt::ISODate)
                                  .secsTo(QDateTime::currentDateTimeUtc())) < 10,
             qPrintable(since));

    // Pushed on its own while the tunnel is up, with counters that only grow.
    double lastDown = 0;
    // With statusPushMs at 300, the three pushes arrive within the waits. down must rise from one
    // push to the next, and connected_since must stay the same.
    for (int push = 0; push < 3; ++push) {
        const QJsonObject report = client->next(u"status"_s);
        QCOMPARE(report.value("status"_L1).toString(), u"connected"_s);
        QCOMPARE(report.value("connected_since"_L1).toString(), since);
        QVERIFY(report.value("down"_L1).toDouble() > lastDown);
        QVERIFY(report.value("up"_L1).toDouble() > 0);
        lastDown = report.value("down"_L1).toDouble();
    }

    // The endpoint is a real listener, so a latency probe has something to measure.
    QTcpSocket probe;
    probe.connectToHost(u"127.0.0.1"_s, quint16(endpoint.section(u':', 1).toUInt()));
    QVERIFY(probe.waitForConnected(waitMs));

    client->command(u"status"_s);
    QCOMPARE(client->next(u"status"_s).value("status"_L1).toString(), u"connected"_s);
    client->command(u"disconnect"_s);
    QJsonObject disconnected;
    // Pushes sent before the disconnect may still be queued as 'connected', so they are skipped.
    do
        disconnected = client->next(u"status"_s);
    while (disconnected.value("status"_L1) == "connected"_L1);
    QCOMPARE(disconnected.value("status"_L1).toString(), u"disconnected"_s);
    QCOMPARE(disconnected.value("ip"_L1).toString(), QString());
    // No more pushes once the tunnel is down.
    QCOMPARE(client->next(3 * m_options.statusPushMs), QJsonObject());
}

void TestDevDaemon::tunnelFaults()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    QString error;
    // Started from the daemon side without a connect command; the client still hears both status
    // steps.
    QVERIFY(m_daemon->startTunnel(u"tls"_s, &error));
    QCOMPARE(client->next(u"status"_s).value("status"_L1).toString(), u"connecting"_s);
    QCOMPARE(client->next(u"status"_s).value("status"_L1).toString(), u"connected"_s);

    // One attempt may be reported in several pushes, so attempts are collected without repeats. An
    // empty report means time ran out and stops the loop.
    m_daemon->tunnel()->reconnect(2, false);
    QList<int> attempts;
    QJsonObject report;
    do {
        report = client->next(u"status"_s);
        if (report.value("status"_L1) == "reconnecting"_L1 &&
            !attempts.contains(report.value("attempt"_L1).toInt()))
            attempts.append(report.value("attempt"_L1).toInt());
    } while (!report.isEmpty() && report.value("status"_L1) != "connected"_L1);
    QCOMPARE(attempts, QList<int>({ 1, 2 }));
    // Once the tunnel is connected again, the attempt counter is back to 0.
    QCOMPARE(report.value("attempt"_L1).toInt(), 0);

    m_daemon->tunnel()->setErrorText(u"handshake with the server timed out"_s);
    QCOMPARE(client->next(u"status"_s).value("error"_L1).toString(),
             u"handshake with the server timed out"_s);

    // With the second argument true, the run ends in 'failed' with an error naming the attempt
    // count, and no status pushes follow.
    m_daemon->tunnel()->reconnect(1, true);
    do
        report = client->next(u"status"_s);
    while (!report.isEmpty() && report.value("status"_L1) != "failed"_L1);
    QVERIFY(report.value("error"_L1).toString().contains("after 1 attempts"_L1));
    QCOMPARE(client->next(3 * m_options.statusPushMs), QJsonObject());
}

void TestDevDaemon::killSwitchMode_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("expectedMode"); // empty: refused

    QTest::newRow("on_connect") << QJsonValue(QJsonObject { { u"mode"_s, u"on_connect"_s } })
                                << u"on_connect"_s;
    QTest::newRow("always") << QJsonValue(QJsonObject { { u"mode"_s, u"always"_s } })
                            << u"always"_s;
    QTest::newRow("unknown mode") << QJsonValue(QJsonObject { { u"mode"_s, u"sometimes"_s } })
                                  << QString();
    QTest::newRow("mode a boolean") << QJsonValue(QJsonObject { { u"mode"_s, true } }) << QString();
    QTest::newRow("no payload") << QJsonValue(QJsonValue::Undefined) << QString();
}

void TestDevDaemon::killSwitchMode()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QString, expectedMode);
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);

    // A refused mode gets an error first and leaves the mode at 'never'; an accepted one shows in
    // the next status.
    client->command(u"set_kill_switch"_s, payload);
    client->command(u"status"_s);
    QJsonObject answer = client->next();
    if (expectedMode.isEmpty()) {
        QCOMPARE(answer.value("type"_L1).toString(), u"error"_s);
        QVERIFY(answer.value("error"_L1).toString().startsWith("set_kill_switch: "_L1));
        answer = client->next();
    }
    QCOMPARE(answer.value("type"_L1).toString(), u"status"_s);
    QCOMPARE(answer.value("kill_switch_mode"_L1).toString(),
             expectedMode.isEmpty() ? u"never"_s : expectedMode);
}

void TestDevDaemon::signInThroughThePage()
{
    m_options.signedIn = false;
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    client->command(u"status"_s);
    QCOMPARE(client->next(u"status"_s).value("authenticated"_L1), QJsonValue(false));

    client->command(u"login_start"_s);
    const QJsonObject opened = client->next(u"browser_opened"_s);
    const QUrl page(opened.value("login_url"_L1).toString());
    QCOMPARE(page.scheme(), u"http"_s);
    QCOMPARE(page.host(), u"127.0.0.1"_s);
    const QDateTime expiry =
            QDateTime::fromString(opened.value("expires_at"_L1).toString(), Qt::ISODate);
    QVERIFY(expiry.isValid());
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(expiry) - 600) < 10);

    const HttpReply form = httpRequest(page, "GET");
    QCOMPARE(form.code, 200);
    QVERIFY(form.body.contains("<form method=\"post\""));
    QVERIFY(form.body.contains(">Confirm</button>"));
    // A POST to another sign-in path is answered 410 and signs nobody in.
    QCOMPARE(httpRequest(page.resolved(QUrl(u"/signin/0000"_s)), "POST", "confirm=1").code, 410);
    QCOMPARE(m_daemon->report().value("authenticated"_L1), QJsonValue(false));

    // Confirming on the real page signs in with the default username from DevDaemonOptions; a
    // second confirmation on the same page gets 410.
    QCOMPARE(httpRequest(page, "POST", "confirm=1").code, 200);
    QVERIFY(!client->next(u"login_complete"_s).isEmpty());
    const QJsonObject report = client->next(u"status"_s);
    QCOMPARE(report.value("authenticated"_L1), QJsonValue(true));
    QCOMPARE(report.value("username"_L1).toString(), DevDaemonOptions().username);
    // One confirmation per sign-in.
    QCOMPARE(httpRequest(page, "POST", "confirm=1").code, 410);
}

void TestDevDaemon::signInCanBeCancelledAndSignedOut()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    QString error;
    // A running tunnel, so that the logout below can be seen to bring it down.
    QVERIFY(m_daemon->startTunnel(QString(), &error));

    client->command(u"login_start"_s);
    const QUrl page(client->next(u"browser_opened"_s).value("login_url"_L1).toString());
    client->command(u"login_cancel"_s);
    QCOMPARE(client->next(u"login_failed"_s).value("error"_L1).toString(), u"sign-in cancelled"_s);
    // After cancelling, the page answers 410 and the root answers 404.
    QCOMPARE(httpRequest(page, "GET").code, 410);
    QCOMPARE(httpRequest(page.resolved(QUrl(u"/"_s)), "GET").code, 404);

    client->command(u"logout"_s);
    QVERIFY(!client->next(u"logged_out"_s).isEmpty());
    QCOMPARE(m_daemon->tunnel()->state(), u"disconnected"_s);
    client->command(u"status"_s);
    const QJsonObject report = client->next(u"status"_s);
    QCOMPARE(report.value("authenticated"_L1), QJsonValue(false));
    QCOMPARE(report.value("username"_L1).toString(), QString());
}

void TestDevDaemon::diagnosticsArchive()
{
    // The common CRC-32 check value for the nine ASCII digits.
    QCOMPARE(ZipArchive::crc32("123456789"), 0xCBF43926u);
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);

    client->command(u"get_diag"_s);
    const QString path = client->next(u"diag_ready"_s).value("diag_path"_L1).toString();
    QVERIFY(QFileInfo(path).isAbsolute());
    QFile archive(path);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray bytes = archive.readAll();
    // The archive starts with the ZIP local file header signature, and the token never appears in
    // its bytes.
    QVERIFY(bytes.startsWith("PK\x03\x04"));
    QVERIFY(!bytes.contains(m_daemon->token().toUtf8()));

    const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
    // The content checks need an unzip program; without one, the test is skipped after the checks
    // above.
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (tools/setup-debian.sh installs it)");
    QProcess check;
    // -t -q tests the archive and -p prints one member to standard output. config.json carries the
    // daemon version, and daemon.log records the connection made by readyClient.
    check.start(unzip, { u"-t"_s, u"-q"_s, path });
    QVERIFY(check.waitForFinished(waitMs));
    QCOMPARE(check.exitCode(), 0);
    check.start(unzip, { u"-p"_s, path, u"config.json"_s });
    QVERIFY(check.waitForFinished(waitMs));
    const QJsonObject configuration =
            QJsonDocument::fromJson(check.readAllStandardOutput()).object();
    QCOMPARE(configuration.value("version"_L1).toString(), u"1.2.3"_s);
    check.start(unzip, { u"-p"_s, path, u"daemon.log"_s });
    QVERIFY(check.waitForFinished(waitMs));
    QVERIFY(check.readAllStandardOutput().contains("client 1 connected"));
}

void TestDevDaemon::updateFlowEndsWithARestartedDaemon()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    m_daemon->announceUpdate(u"2.0.0"_s);
    QCOMPARE(client->next(u"update_available"_s).value("update_version"_L1).toString(), u"2.0.0"_s);

    client->command(u"install_update"_s);
    QList<int> progress;
    QJsonObject message;
    // Progress messages are read until another type arrives, which must be update_ready. Progress
    // starts at 0, ends at 100, never falls and has at least five steps.
    for (message = client->next(); message.value("type"_L1) == "update_progress"_L1;
         message = client->next())
        progress.append(message.value("update_progress"_L1).toInt());
    QCOMPARE(message.value("type"_L1).toString(), u"update_ready"_s);
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), 100);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QVERIFY(progress.size() >= 5);

    const QString oldToken = m_daemon->token();
    client->command(u"apply_update"_s);
    QCOMPARE(client->next().value("type"_L1).toString(), u"updating"_s);
    // Applying the update closes the connection, and the daemon comes back on the same socket
    // after restartDelayMs.
    QVERIFY(client->waitForClosed());

    // Back on the same socket, with a new token and the new version.
    std::unique_ptr<ScriptedClient> restarted;
    // readyClient is retried until the restarted daemon answers, reading the new token each time.
    QTRY_VERIFY_WITH_TIMEOUT((restarted = readyClient()) != nullptr, waitMs);
    QVERIFY(m_daemon->token() != oldToken);
    restarted->command(u"ping"_s);
    QCOMPARE(restarted->next(u"pong"_s).value("version"_L1).toString(), u"2.0.0"_s);
}

void TestDevDaemon::updateFailures()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    // The client ends an update on an error that begins with "update ".
    client->command(u"install_update"_s);
    QCOMPARE(client->next().value("error"_L1).toString(), u"update not available"_s);
    client->command(u"apply_update"_s);
    QCOMPARE(client->next().value("error"_L1).toString(), u"update not ready"_s);

    m_daemon->announceUpdate(u"2.0.0"_s);
    // The next install fails. The loop skips the progress messages and the update_available
    // announced just before, down to the error.
    m_daemon->failNextUpdate(true);
    client->command(u"install_update"_s);
    QJsonObject message;
    do
        message = client->next();
    while (message.value("type"_L1) == "update_progress"_L1 ||
           message.value("type"_L1) == "update_available"_L1);
    QCOMPARE(message.value("error"_L1).toString(), u"update download failed"_s);

    // The update stays on offer; a client arriving now hears of it after "ready".
    const auto late = readyClient();
    QVERIFY(late);
    // The update is still on offer, so the new client hears of it right after 'ready'.
    QCOMPARE(late->next().value("update_version"_L1).toString(), u"2.0.0"_s);
}

void TestDevDaemon::updateAppliedUnaskedAndLogoutAnsweredLate()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    // ControlChannel runs text commands against the daemon and returns 'ok', a JSON reply, or a
    // line starting 'error: '.
    ControlChannel control(m_daemon.get());
    m_daemon->announceUpdate(u"2.0.0"_s);
    client->command(u"install_update"_s);
    QVERIFY(!client->next(u"update_ready"_s).isEmpty());

    // Held: the clients hear "updating" and the pipe stays up for as long as wanted.
    QCOMPARE(control.execute(u"apply-update hold"_s), u"ok"_s);
    QCOMPARE(client->next().value("type"_L1).toString(), u"updating"_s);
    client->command(u"ping"_s);
    QCOMPARE(client->next().value("type"_L1).toString(), u"pong"_s);
    // The held apply used up the ready update, so a second apply is refused.
    QVERIFY(control.execute(u"apply-update"_s).startsWith("error: update not ready"_L1));

    // A late answer to "logout" comes after what was asked later.
    QCOMPARE(control.execute(u"slow-logout 400"_s), u"ok"_s);
    // The logout answer comes 400 ms late, so the pong for the later ping arrives first.
    client->command(u"logout"_s);
    client->command(u"ping"_s);
    QCOMPARE(client->next().value("type"_L1).toString(), u"pong"_s);
    QVERIFY(!client->next(u"logged_out"_s).isEmpty());
}

void TestDevDaemon::shutdownStopsServing()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    // finished must have been emitted once by the time the connection is closed.
    QSignalSpy finished(m_daemon.get(), &DevDaemon::finished);
    client->command(u"shutdown"_s);
    QVERIFY(client->waitForClosed());
    QCOMPARE(finished.size(), 1);
    QLocalSocket late;
    late.connectToServer(m_options.socketPath);
    // Nothing listens on the socket path any more, so a new connection fails within 500 ms.
    QVERIFY(!late.waitForConnected(500));
}

void TestDevDaemon::controlLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expectedReply"); // its beginning

    // Only the start of each reply is compared. 'state' returns JSON, and authenticated is true
    // because init signs in.
    QTest::newRow("state") << u"state"_s << u"{\"authenticated\":true,"_s;
    QTest::newRow("kill switch") << u"kill-switch always"_s << u"ok"_s;
    QTest::newRow("attempts not a number") << u"reconnect x"_s << u"error: reconnect"_s;
    QTest::newRow("negative count") << u"refuse-handshakes -1"_s << u"error: refuse-handshakes"_s;
    QTest::newRow("unknown mode") << u"kill-switch maybe"_s << u"error: kill-switch"_s;
    QTest::newRow("update without version")
            << u"update-available"_s << u"error: update-available"_s;
    QTest::newRow("apply with nothing ready") << u"apply-update"_s << u"error: update not ready"_s;
    QTest::newRow("apply how") << u"apply-update later"_s << u"error: apply-update"_s;
    QTest::newRow("late logout without delay") << u"slow-logout"_s << u"error: slow-logout"_s;
    QTest::newRow("after without delay") << u"after soon drop"_s << u"error: after"_s;
    QTest::newRow("unknown") << u"teleport home"_s << u"error: unknown control command"_s;
}

void TestDevDaemon::controlLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expectedReply);
    startDaemon();
    ControlChannel control(m_daemon.get());
    const QString reply = control.execute(line);
    QVERIFY2(reply.startsWith(expectedReply), qPrintable(reply));
}

void TestDevDaemon::controlRunsScenarioStepsLater()
{
    startDaemon();
    const auto client = readyClient();
    QVERIFY(client);
    ControlChannel control(m_daemon.get());
    // 'after 300' schedules the rest of the line as a step 300 ms later, and the error text is
    // sent with its extra spaces trimmed.
    QCOMPARE(control.execute(u"after 300 error   the server is busy "_s), u"ok"_s);
    QCOMPARE(control.execute(u"kill-switch on_connect"_s), u"ok"_s);
    // The kill switch change is pushed at once, ahead of the scheduled error.
    QCOMPARE(client->next().value("kill_switch_mode"_L1).toString(), u"on_connect"_s);
    // Nothing arrives in the next 100 ms; then the delayed error comes.
    QCOMPARE(client->next(100), QJsonObject());
    QCOMPARE(client->next().value("error"_L1).toString(), u"the server is busy"_s);
    QCOMPARE(control.execute(u"sign-out"_s), u"ok"_s);
    // Once signed out from the control side, connect is refused.
    QCOMPARE(control.execute(u"connect"_s), u"error: not signed in"_s);
}

QTEST_GUILESS_MAIN(TestDevDaemon)
#include "tst_devdaemon.moc"
