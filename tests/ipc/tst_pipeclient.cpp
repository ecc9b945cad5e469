#include "fakedaemon.h"
#include "ipc/pipeclient.h"
#include "signallog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int settleMs = 5000; // generous: the event loop may be slow under load

QByteArray statusLine(const QByteArray &members)
{
    return R"({"type":"status",)" + members + "}\n";
}

} // namespace

class TestPipeClient : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_programData;
    qint64 m_now = 1000000;

    // A client connected to the fake daemon with its handshake already received.
    bool connectClient(PipeClient &client, FakeDaemon &daemon)
    {
        if (!daemon.listen())
            return false;
        client.setPipeName(daemon.path());
        client.setClock([this] { return m_now; });
        client.connectToPipe();
        return QTest::qWaitFor([&] { return daemon.lines().size() == 1; }, settleMs);
    }

    void writeToken(const QByteArray &contents)
    {
        QDir(m_programData.path()).mkpath(u"ToviVPN"_s);
        QFile file(m_programData.filePath(u"ToviVPN/pipe.token"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_programData.isValid());
    }

    void init()
    {
        qputenv("PROGRAMDATA", m_programData.path().toUtf8());
        QFile::remove(m_programData.filePath(u"ToviVPN/pipe.token"_s));
    }

    // --- Handshake -------------------------------------------------------------------

    void handshakeLine_data()
    {
        QTest::addColumn<bool>("programDataSet");
        QTest::addColumn<QByteArray>("tokenFile");
        QTest::addColumn<QByteArray>("handshake");

        QTest::newRow("plain token")
                << true << QByteArray("abc123")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"abc123","version":1})");
        QTest::newRow("token file ending in CRLF")
                << true << QByteArray("abc123\r\n")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"abc123","version":1})");
        QTest::newRow("token needing escapes") << true << QByteArray("q\"b\\s\tx")
                                               << QByteArray("{\"magic\":\"TOVIVPN_IPC\",\"token\":"
                                                             "\"q\\\"b\\\\s\\tx\",\"version\":1}");
        QTest::newRow("non-ascii token")
                << true << QByteArray("ключ")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"ключ","version":1})");
        QTest::newRow("missing token file")
                << true << QByteArray()
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"","version":1})");
        QTest::newRow("PROGRAMDATA unset")
                << false << QByteArray("ignored")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"","version":1})");
    }

    void handshakeLine()
    {
        QFETCH(bool, programDataSet);
        QFETCH(QByteArray, tokenFile);
        if (!tokenFile.isEmpty())
            writeToken(tokenFile);
        if (!programDataSet) {
            if (QFile::exists(u"/var/lib/tovivpn/pipe.token"_s))
                QSKIP("this machine has a real daemon token");
            qunsetenv("PROGRAMDATA");
        }

        PipeClient client;
        FakeDaemon daemon;
        QSignalSpy statuses(&client, &PipeClient::statusChanged);
        QVERIFY(connectClient(client, daemon));
        QTEST(daemon.lines().first(), "handshake");
        QCOMPARE(client.status(), u"connected — sending handshake"_s);
        QCOMPARE(statuses.count(), 2); // "connecting..." then the handshake text
    }

    void readyAnswersWithOneStatusQuery()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy versions(&client, &PipeClient::versionReceived);

        daemon.send(R"({"type":"ready","version":"2.4.1"})"
                    "\n");
        QTRY_COMPARE(daemon.lines().size(), 2);
        QCOMPARE(daemon.lines().at(1), R"({"cmd":"status"})");
        QCOMPARE(client.status(), u"ready — daemon v2.4.1"_s);
        QCOMPARE(versions.count(), 1);
        QCOMPARE(versions.first().first().toString(), u"2.4.1"_s);
    }

    // --- Framing through the socket --------------------------------------------------

    void malformedLinesAreDroppedAndTheNextHandled()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy versions(&client, &PipeClient::versionReceived);

        daemon.send("[1,2]\n42\n{not json\n\"text\"\n{\"type\":\"Ready\",\"version\":\"x\"}\n"
                    "{\"version\":\"x\"}\n{\"type\":\"pong\",\"version\":\"9\"}\n");
        QTRY_COMPARE(versions.count(), 1);
        QCOMPARE(versions.first().first().toString(), u"9"_s);
        QCOMPARE(client.status(), u"pong v9"_s);
    }

    void twoMessagesInOneReadAreDispatchedInOrder()
    {
        PipeClient client;
        SignalLog log(&client);
        client.receiveBytes(R"({"type":"login_complete"})"
                            "\n"
                            R"({"type":"logged_out"})"
                            "\n");
        QCOMPARE(log.names,
                 (QStringList { u"authenticatedChanged"_s, u"statusChanged"_s, u"loginComplete"_s,
                                u"authenticatedChanged"_s, u"statusChanged"_s, u"loggedOut"_s }));
    }

    void partialLineOfADroppedConnectionIsForgotten()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        daemon.send("{\"type\":\"pong\",\"vers");
        QTest::qWait(50);
        daemon.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 2, settleMs);
        QTRY_COMPARE(daemon.lines().size(), 2); // the second handshake

        QSignalSpy versions(&client, &PipeClient::versionReceived);
        daemon.send(R"({"type":"ready","version":"3"})"
                    "\n");
        QTRY_COMPARE(versions.count(), 1);
    }

    // --- Lifecycle -------------------------------------------------------------------

    void reconnectsAfterTheDaemonCloses()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        daemon.send(statusLine(R"("status":"connected","ip":"10.0.0.2","authenticated":true)"));
        QTRY_COMPARE(client.vpnState(), u"connected"_s);
        QVERIFY(client.authenticated());

        daemon.dropConnection();
        QTRY_COMPARE(client.vpnState(), u"disconnected"_s);
        QVERIFY(!client.authenticated());
        QCOMPARE(client.vpnIp(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 2, settleMs);
        QTRY_VERIFY(daemon.lines().last().startsWith(R"({"magic":"TOVIVPN_IPC")"));
    }

    void retryBudgetAndItsReset()
    {
        PipeClient client;
        FakeDaemon daemon;
        client.setPipeName(daemon.path());
        // Failed attempts only: the peer's close of an established pipe reports an error too.
        int failedAttempts = 0;
        connect(client.findChild<QLocalSocket *>(), &QLocalSocket::errorOccurred, this,
                [&failedAttempts](QLocalSocket::LocalSocketError error) {
                    if (error != QLocalSocket::PeerClosedError)
                        ++failedAttempts;
                });

        // No daemon: the first attempt and ten retries, then nothing more.
        client.connectToPipe();
        QTRY_COMPARE_WITH_TIMEOUT(failedAttempts, 11, 15000);
        QTest::qWait(3 * PipeClient::reconnectDelayMs);
        QCOMPARE(failedAttempts, 11);
        QVERIFY(client.status().startsWith(u"error: "_s));

        // A connection that succeeds and drops again earns a new budget.
        QVERIFY(daemon.listen());
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 1);
        failedAttempts = 0;
        daemon.stop();
        QTRY_COMPARE_WITH_TIMEOUT(failedAttempts, 11, 15000);
        QTest::qWait(3 * PipeClient::reconnectDelayMs);
        QCOMPARE(failedAttempts, 11);
    }

    void noReconnectAfterShutdown()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        client.sendShutdown();
        QTRY_COMPARE(daemon.lines().size(), 2);
        QCOMPARE(daemon.lines().at(1), R"({"cmd":"shutdown"})");

        daemon.dropConnection();
        QTRY_COMPARE(client.status(), u"disconnected"_s);
        QTest::qWait(3 * PipeClient::reconnectDelayMs);
        QCOMPARE(daemon.connectionCount(), 1);

        // The mark is spent: the next connection's loss reconnects as usual.
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 2);
        daemon.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 3, settleMs);
    }

    void connectToPipeOnAConnectedClientStartsOver()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 2);
        QTRY_COMPARE(daemon.lines().size(), 2);
        QCOMPARE(client.status(), u"connected — sending handshake"_s);
    }

    void pollRunsExactlyWhileATunnelIsActive()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        const QByteArray poll = R"({"cmd":"status"})";

        daemon.send(statusLine(R"("status":"connecting")"));
        QTRY_COMPARE_WITH_TIMEOUT(daemon.count(poll), 2, settleMs);

        daemon.send(statusLine(R"("status":"failed")"));
        QTRY_COMPARE(client.vpnState(), u"failed"_s);
        const int pollsWhenStopped = daemon.count(poll);
        QTest::qWait(2 * PipeClient::statusPollIntervalMs);
        QCOMPARE(daemon.count(poll), pollsWhenStopped);

        daemon.send(statusLine(R"("status":"reconnecting")"));
        QTRY_COMPARE_WITH_TIMEOUT(daemon.count(poll), pollsWhenStopped + 1, settleMs);
        daemon.dropConnection();
        QTRY_COMPARE(client.vpnState(), u"disconnected"_s);
        const int pollsAtDisconnect = daemon.count(poll);
        QTest::qWait(2 * PipeClient::statusPollIntervalMs);
        QCOMPARE(daemon.count(poll), pollsAtDisconnect);
    }

    // --- Commands --------------------------------------------------------------------

    void commandLines_data()
    {
        QTest::addColumn<std::function<void(PipeClient &)>>("command");
        QTest::addColumn<QByteArrayList>("lines");

        using Command = std::function<void(PipeClient &)>;
        const QVariantList rules {
            QVariantMap { { u"id"_s, u"r1"_s },
                          { u"type"_s, u"domain"_s },
                          { u"value"_s, u"example.org"_s },
                          { u"route"_s, u"direct"_s } },
            QVariantMap { { u"id"_s, QString() },
                          { u"type"_s, u"app"_s },
                          { u"value"_s, u"a.exe"_s },
                          { u"route"_s, u"vpn"_s } },
            QVariantMap {
                    { u"id"_s, u"r3"_s }, { u"type"_s, u"app"_s }, { u"value"_s, QString() } },
            QVariantMap { { u"id"_s, u"r4"_s }, { u"type"_s, u"App"_s }, { u"value"_s, u"b c"_s } },
            QVariant(u"not a map"_s),
        };

        QTest::newRow("ping") << Command([](PipeClient &c) { c.sendPing(); })
                              << QByteArrayList { R"({"cmd":"ping"})" };
        QTest::newRow("login_start") << Command([](PipeClient &c) { c.sendLoginStart(); })
                                     << QByteArrayList { R"({"cmd":"login_start"})" };
        QTest::newRow("login_cancel") << Command([](PipeClient &c) { c.sendLoginCancel(); })
                                      << QByteArrayList { R"({"cmd":"login_cancel"})" };
        QTest::newRow("logout") << Command([](PipeClient &c) { c.sendLogout(); })
                                << QByteArrayList { R"({"cmd":"logout"})" };
        QTest::newRow("disconnect") << Command([](PipeClient &c) { c.sendDisconnect(); })
                                    << QByteArrayList { R"({"cmd":"disconnect"})" };
        QTest::newRow("status") << Command([](PipeClient &c) { c.sendStatusQuery(); })
                                << QByteArrayList { R"({"cmd":"status"})" };
        QTest::newRow("get_diag") << Command([](PipeClient &c) { c.sendGetDiag(); })
                                  << QByteArrayList { R"({"cmd":"get_diag"})" };
        QTest::newRow("install_update") << Command([](PipeClient &c) { c.sendInstallUpdate(); })
                                        << QByteArrayList { R"({"cmd":"install_update"})" };
        QTest::newRow("shutdown") << Command([](PipeClient &c) { c.sendShutdown(); })
                                  << QByteArrayList { R"({"cmd":"shutdown"})" };
        QTest::newRow("apply_update") << Command([](PipeClient &c) { c.sendApplyUpdate(); })
                                      << QByteArrayList { R"({"cmd":"apply_update"})" };
        QTest::newRow("kill switch then status")
                << Command([](PipeClient &c) { c.sendSetKillSwitchMode(u"always"_s); })
                << QByteArrayList { R"({"cmd":"set_kill_switch","payload":{"mode":"always"}})",
                                    R"({"cmd":"status"})" };
        QTest::newRow("connect, no arguments")
                << Command([](PipeClient &c) { c.sendConnect(); })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"vpn","split_rules":[],"whitelist":false}})"
                   };
        QTest::newRow("connect with transport")
                << Command([](PipeClient &c) { c.sendConnect(true, true, u"tls"_s); })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":true,"split_default_route":"vpn","split_rules":[],"transport":"tls","whitelist":true}})"
                   };
        QTest::newRow("connect with split rules")
                << Command([rules](PipeClient &c) {
                       c.sendConnectWithSplit(true, false, u"reality"_s, u"direct"_s, rules);
                   })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"direct","split_rules":[{"id":"r1","route":"direct","type":"domain","value":"example.org"},{"id":"r4","route":"","type":"App","value":"b c"}],"transport":"reality","whitelist":true}})"
                   };
        QTest::newRow("default route in other case is vpn")
                << Command([](PipeClient &c) {
                       c.sendConnectWithSplit(false, false, QString(), u"Direct"_s, {});
                   })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"vpn","split_rules":[],"whitelist":false}})"
                   };
    }

    void commandLines()
    {
        QFETCH(std::function<void(PipeClient &)>, command);
        QFETCH(QByteArrayList, lines);
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));

        command(client);
        QTRY_COMPARE(daemon.lines().size(), 1 + lines.size());
        QCOMPARE(daemon.lines().mid(1), lines);
    }

    void commandsRefusedWhileNotConnected()
    {
        PipeClient client;
        client.setPipeName(u"/nonexistent/tovivpn-test.sock"_s);
        QSignalSpy statuses(&client, &PipeClient::statusChanged);

        client.sendShutdown();
        client.sendApplyUpdate();
        QCOMPARE(statuses.count(), 0);
        QCOMPARE(client.status(), u"disconnected"_s);

        client.sendDisconnect();
        client.sendConnect();
        client.sendSetKillSwitchMode(u"never"_s);
        QCOMPARE(client.status(), u"not connected"_s);
        QCOMPARE(statuses.count(), 1);

        // The refused apply-update set no mark, so a pushed "updating" restarts nothing.
        QSignalSpy restarts(&client, &PipeClient::restartConfirmed);
        client.receiveBytes(R"({"type":"updating"})"
                            "\n");
        QCOMPARE(restarts.count(), 0);
        QVERIFY(client.isUpdating());
    }

    void aboutToQuitShutsDownOnlyWithoutKillSwitch_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("applyUpdate");
        QTest::addColumn<bool>("shutdown");

        QTest::newRow("never") << QByteArray("never") << false << true;
        QTest::newRow("on_connect") << QByteArray("on_connect") << false << false;
        QTest::newRow("always") << QByteArray("always") << false << false;
        QTest::newRow("Never (other case)") << QByteArray("Never") << false << false;
        QTest::newRow("never while applying update") << QByteArray("never") << true << false;
    }

    void aboutToQuitShutsDownOnlyWithoutKillSwitch()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, applyUpdate);
        QFETCH(bool, shutdown);
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        daemon.send(
                statusLine("\"status\":\"disconnected\",\"kill_switch_mode\":\"" + mode + "\""));
        QTRY_COMPARE(client.killSwitchMode(), QString::fromUtf8(mode));
        if (applyUpdate)
            client.sendApplyUpdate();

        client.onAboutToQuit();
        client.sendPing(); // a marker: everything before it has been written
        QTRY_VERIFY(daemon.lines().endsWith(R"({"cmd":"ping"})"));
        QCOMPARE(daemon.count(R"({"cmd":"shutdown"})"), shutdown ? 1 : 0);
    }

    void updateErrorEndsApplyingSoQuitShutsDownAgain()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        client.sendApplyUpdate();
        daemon.send(R"({"type":"error","error":"update installer failed"})"
                    "\n");
        QTRY_COMPARE(client.errorText(), u"update installer failed"_s);
        client.onAboutToQuit();
        QTRY_COMPARE(daemon.count(R"({"cmd":"shutdown"})"), 1);
    }

    // --- Client state and dispatcher -------------------------------------------------

    void vpnStateSetterRaisesOnlyOnChange()
    {
        PipeClient client;
        client.setClock([this] { return m_now; });
        SignalLog log(&client);
        const QByteArray connected =
                statusLine(R"("status":"connected","ip":"10.1.0.2","up":100,"down":200)");
        client.receiveBytes(connected);
        QCOMPARE(log.names, (QStringList { u"vpnStateChanged"_s, u"trafficChanged"_s }));

        log.names.clear();
        client.receiveBytes(connected);
        QVERIFY(log.names.isEmpty());

        // An unknown state is kept verbatim and treated as inactive.
        client.receiveBytes(statusLine(R"("status":"paused","ip":"10.1.0.2","up":100,"down":200)"));
        QCOMPARE(client.vpnState(), u"paused"_s);
        QCOMPARE(log.names, (QStringList { u"vpnStateChanged"_s, u"trafficChanged"_s }));
        QCOMPARE(client.upSpeed(), 0.0);
    }

    void statusReportNotificationOrder()
    {
        PipeClient client;
        client.setClock([this] { return m_now; });
        client.receiveBytes(
                statusLine(R"("status":"connected","up":1,"down":1,"connected_since":"a")"));
        m_now += 2000;
        client.receiveBytes(
                statusLine(R"("status":"connected","up":5,"down":9,"connected_since":"a")"));
        QVERIFY(client.upSpeed() > 0);

        SignalLog log(&client);
        QString endpointAtFirstNotice;
        connect(&client, &PipeClient::vpnStateChanged, this, [&] {
            if (endpointAtFirstNotice.isNull())
                endpointAtFirstNotice = client.endpoint() + u"|"_s;
        });
        client.receiveBytes(statusLine(
                R"("authenticated":true,"kill_switch_mode":"always","username":"ann","status":"failed",)"
                R"("endpoint":"198.51.100.7:443","error":"boom","up":7,"down":9,"connected_since":"a")"));
        QCOMPARE(log.names,
                 (QStringList { u"authenticatedChanged"_s, u"killSwitchChanged"_s,
                                u"usernameChanged"_s, u"vpnStateChanged"_s, u"trafficChanged"_s,
                                u"vpnStateChanged"_s, u"trafficChanged"_s }));
        QCOMPARE(endpointAtFirstNotice, u"|"_s);
        QCOMPARE(client.endpoint(), u"198.51.100.7:443"_s);
        QCOMPARE(client.errorText(), u"boom"_s);
    }

    void missingMembersClearOrKeep()
    {
        PipeClient client;
        client.receiveBytes(statusLine(
                R"("authenticated":true,"kill_switch_mode":"always","username":"ann","status":"connected","error":"e","attempt":3)"));
        client.receiveBytes(R"({"type":"status"})"
                            "\n");
        QVERIFY(client.authenticated());
        QCOMPARE(client.killSwitchMode(), u"always"_s);
        QCOMPARE(client.username(), QString());
        QCOMPARE(client.vpnState(), QString());
        QCOMPARE(client.errorText(), QString());
        QCOMPARE(client.attempt(), 0);
    }

    void speeds_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("upSpeed");
        QTest::addColumn<double>("downSpeed");

        // Each row follows a sample of up 1000, down 5000 that left the speeds at 10 and 20.
        QTest::newRow("3000 bytes in 1.5 s")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(1500)
                << 2000.0 << 0.0;
        QTest::newRow("within 0.2 s keeps speeds")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(100)
                << 10.0 << 20.0;
        QTest::newRow("exactly 0.2 s keeps speeds")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(200)
                << 10.0 << 20.0;
        QTest::newRow("new session zeroes")
                << QByteArray(R"("up":4000,"down":6000,"connected_since":"s2")") << qint64(1500)
                << 0.0 << 0.0;
        QTest::newRow("counter going backwards zeroes")
                << QByteArray(R"("up":4000,"down":10,"connected_since":"s1")") << qint64(1500)
                << 0.0 << 0.0;
        QTest::newRow("clock going backwards")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(-1500)
                << 10.0 << 20.0;
    }

    void speeds()
    {
        QFETCH(QByteArray, second);
        QFETCH(qint64, elapsedMs);
        PipeClient client;
        client.setClock([this] { return m_now; });
        const QByteArray state = R"("status":"connected",)";
        client.receiveBytes(statusLine(state + R"("up":990,"down":4980,"connected_since":"s1")"));
        m_now += 1000;
        client.receiveBytes(statusLine(state + R"("up":1000,"down":5000,"connected_since":"s1")"));
        QCOMPARE(client.upSpeed(), 10.0);
        QCOMPARE(client.downSpeed(), 20.0);

        QSignalSpy traffic(&client, &PipeClient::trafficChanged);
        m_now += elapsedMs;
        client.receiveBytes(statusLine(state + second));
        QCOMPARE(traffic.count(), 1);
        QTEST(client.upSpeed(), "upSpeed");
        QTEST(client.downSpeed(), "downSpeed");
    }

    void identicalReportsRaiseNothingAndKeepTheSampleTime()
    {
        PipeClient client;
        client.setClock([this] { return m_now; });
        const QByteArray report = statusLine(
                R"("status":"connected","up":100,"down":100,"connected_since":"s","username":"u")");
        client.receiveBytes(report);
        SignalLog log(&client);
        m_now += 1000;
        client.receiveBytes(report);
        QVERIFY(log.names.isEmpty());

        // The next change is divided by the whole time since the last change.
        m_now += 1000;
        client.receiveBytes(statusLine(
                R"("status":"connected","up":2100,"down":100,"connected_since":"s","username":"u")"));
        QCOMPARE(client.upSpeed(), 1000.0);
    }

    void leavingActiveStateZeroesSpeeds()
    {
        PipeClient client;
        client.setClock([this] { return m_now; });
        client.receiveBytes(
                statusLine(R"("status":"connected","up":0,"down":0,"connected_since":"s")"));
        m_now += 1000;
        client.receiveBytes(
                statusLine(R"("status":"connected","up":500,"down":0,"connected_since":"s")"));
        QCOMPARE(client.upSpeed(), 500.0);

        SignalLog log(&client);
        client.receiveBytes(
                statusLine(R"("status":"failed","up":500,"down":0,"connected_since":"s")"));
        QCOMPARE(log.names, (QStringList { u"vpnStateChanged"_s, u"trafficChanged"_s }));
        QCOMPARE(client.upSpeed(), 0.0);
        QCOMPARE(client.up(), 500.0);
    }

    void updateFlow()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        SignalLog log(&client);
        QSignalSpy restarts(&client, &PipeClient::restartConfirmed);

        daemon.send(R"({"type":"update_available","update_version":"0.6.0"})"
                    "\n"
                    R"({"type":"update_progress","update_progress":40})"
                    "\n");
        QTRY_COMPARE(client.updateProgress(), 40);
        QVERIFY(client.updateAvailable());
        QCOMPARE(client.updateVersion(), u"0.6.0"_s);
        QVERIFY(client.isUpdating());
        QCOMPARE(log.names,
                 (QStringList { u"updateAvailableChanged"_s, u"updating"_s, u"updateReadyChanged"_s,
                                u"updating"_s }));

        log.names.clear();
        daemon.send(R"({"type":"update_ready"})"
                    "\n");
        QTRY_VERIFY(client.updateReady());
        QCOMPARE(log.names, (QStringList { u"updating"_s, u"updateReadyChanged"_s }));
        QVERIFY(!client.isUpdating());
        QCOMPARE(client.updateProgress(), 100);

        // Pushed without our apply command: updating, but no restart.
        daemon.send(R"({"type":"updating"})"
                    "\n");
        QTRY_VERIFY(client.isUpdating());
        QCOMPARE(restarts.count(), 0);

        client.sendApplyUpdate();
        daemon.send(R"({"type":"updating"})"
                    "\n");
        QTRY_COMPARE(restarts.count(), 1);
    }

    void updateErrorRule_data()
    {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ends");

        QTest::newRow("update failure while updating")
                << true << u"update download failed"_s << true;
        QTest::newRow("capitalised") << true << u"Update download failed"_s << false;
        QTest::newRow("no space") << true << u"updatefailed"_s << false;
        QTest::newRow("other error") << true << u"tunnel down"_s << false;
        QTest::newRow("no update running") << false << u"update download failed"_s << false;
    }

    void updateErrorRule()
    {
        QFETCH(bool, updating);
        QFETCH(QString, text);
        QFETCH(bool, ends);
        PipeClient client;
        if (updating)
            client.receiveBytes(R"({"type":"update_progress","update_progress":55})"
                                "\n");
        QSignalSpy updatingSpy(&client, &PipeClient::updating);
        QSignalSpy vpnState(&client, &PipeClient::vpnStateChanged);

        const QJsonObject message { { u"type"_s, u"error"_s }, { u"error"_s, text } };
        client.receiveBytes(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
        QCOMPARE(client.status(), u"error: "_s + text);
        QCOMPARE(client.errorText(), text);
        QCOMPARE(vpnState.count(), 1);
        QCOMPARE(updatingSpy.count(), ends ? 1 : 0);
        QCOMPARE(client.isUpdating(), updating && !ends);
        QCOMPARE(client.updateProgress(), updating && !ends ? 55 : 0);
    }

    void loggedOutDisconnectsEvenWithUnknownTunnelState()
    {
        PipeClient client;
        client.receiveBytes(statusLine(R"("status":"connected","authenticated":true)"));
        SignalLog log(&client);
        client.receiveBytes(R"({"type":"logged_out"})"
                            "\n");
        QCOMPARE(client.vpnState(), u"disconnected"_s);
        QVERIFY(!client.authenticated());
        QCOMPARE(client.status(), u"logged out"_s);
        QCOMPARE(log.names.last(), u"loggedOut"_s);
    }

    void signInMessages()
    {
        PipeClient client;
        QSignalSpy opened(&client, &PipeClient::browserOpened);
        QSignalSpy failed(&client, &PipeClient::loginFailed);
        client.receiveBytes(
                R"({"type":"browser_opened","login_url":"http://127.0.0.1:5000/x","expires_at":"2026-12-12T10:00:00Z"})"
                "\n"
                R"({"type":"login_failed","error":"expired"})"
                "\n");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(0).toString(), u"http://127.0.0.1:5000/x"_s);
        QCOMPARE(opened.first().at(1).toString(), u"2026-12-12T10:00:00Z"_s);
        QCOMPARE(failed.first().first().toString(), u"expired"_s);
        QCOMPARE(client.status(), u"disconnected"_s);
    }

    void diagnosticsArchiveCopiedToDesktop()
    {
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QVERIFY(desktop.startsWith(home.path()));
        QVERIFY(QDir().mkpath(desktop));

        QTemporaryDir daemonSide;
        const QString archive = daemonSide.filePath(u"tovivpn-diag.zip"_s);
        QFile source(archive);
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("new archive");
        source.close();
        QFile stale(desktop + u"/tovivpn-diag.zip"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("older archive that is longer");
        stale.close();

        PipeClient client;
        QSignalSpy ready(&client, &PipeClient::diagReady);
        const QJsonObject message { { u"type"_s, u"diag_ready"_s }, { u"diag_path"_s, archive } };
        client.receiveBytes(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first().first().toString(), desktop + u"/tovivpn-diag.zip"_s);
        QFile copied(desktop + u"/tovivpn-diag.zip"_s);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("new archive"));
        QVERIFY(QFile::exists(archive));

        client.receiveBytes(R"({"type":"diag_ready","diag_path":"/nonexistent/x.zip"})"
                            "\n");
        QCOMPARE(client.status(), u"diag copy failed"_s);
        QCOMPARE(ready.count(), 1);
        client.receiveBytes(R"({"type":"diag_ready","diag_path":""})"
                            "\n");
        QCOMPARE(client.status(), u"diag copy failed"_s);
        QCOMPARE(ready.count(), 1);
    }

    void refusedAccessRaisesAccessDenied()
    {
        if (geteuid() == 0)
            QSKIP("root is never refused by file permissions");
        FakeDaemon daemon;
        QVERIFY(daemon.listen());
        QVERIFY(QFile::setPermissions(daemon.path(), QFile::ReadOwner));
        PipeClient client;
        client.setPipeName(daemon.path());
        QSignalSpy denied(&client, &PipeClient::accessDenied);
        client.connectToPipe();
        QTRY_VERIFY(denied.count() >= 1);
        QVERIFY(client.status().startsWith(u"error: "_s));
    }
};

QTEST_GUILESS_MAIN(TestPipeClient)
#include "tst_pipeclient.moc"
