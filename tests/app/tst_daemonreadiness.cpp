/*
 * Tests when a readiness tracker built on a pipe client counts the daemon's state as known, using
 * an in-process fake daemon over a real pipe. Each test points the client's platform at the fake
 * daemon's path and connects. It then sends or withholds daemon lines to see when isKnown turns
 * true or false and when changed fires. PROGRAMDATA points at a temporary folder for the whole
 * run.
 */
#include "app/daemonreadiness.h"
#include "fakedaemon.h"
#include "ipc/pipeclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// When "signed in" and the tunnel state can be believed: after the daemon's "ready" and what
// it reported since, until the pipe drops.
class TestDaemonReadiness : public QObject
{
    Q_OBJECT

private:
    // Upper bound in milliseconds for each wait on the fake daemon's side, such as the client's
    // first line or its reconnection.
    static constexpr int settleMs = 5000;

    // Returns false if the fake daemon cannot listen, or if the client's first line does not
    // arrive within settleMs. Waiting for exactly one line means the client has spoken once on the
    // new connection before the test sends anything.
    static bool connectClient(PipeClient &client, FakeDaemon &daemon)
    {
        if (!daemon.listen())
            return false;
        PipeClient::Platform platform = PipeClient::systemPlatform();
        platform.pipeName = daemon.path();
        client.setPlatform(platform);
        client.connectToPipe();
        return QTest::qWaitFor([&] { return daemon.lines().size() == 1; }, settleMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_programData.isValid());
        qputenv("PROGRAMDATA", m_programData.path().toUtf8());
    }

    void knownFromTheFirstReportUntilThePipeDrops()
    {
        PipeClient client;
        DaemonReadiness readiness(client);
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QVERIFY(!readiness.isKnown());

        // Two newline-terminated JSON lines in one write, ready then a status report; together
        // they must make readiness known.
        daemon.send(R"({"type":"ready","version":"2.0"})"
                    "\n"
                    R"({"type":"status","authenticated":true,"status":"connected"})"
                    "\n");
        QTRY_VERIFY(readiness.isKnown());
        QCOMPARE(readiness.daemonVersion(), u"2.0"_s);

        QSignalSpy changes(&readiness, &DaemonReadiness::changed);
        daemon.dropConnection();
        QTRY_VERIFY(!readiness.isKnown());
        QTRY_VERIFY(changes.count() >= 1);
        // The client's next connection is not ready until the daemon says so again.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 2, settleMs);
        // No ready is sent on the second connection, so readiness stays unknown even after twice
        // the grace period. In the next test a ready alone becomes known once the grace passes.
        QTest::qWait(2 * DaemonReadiness::reportGraceMs);
        QVERIFY(!readiness.isKnown());
    }

    // A report that changes nothing the client shows raises no signal.
    void knownAfterTheGraceWithoutAReport()
    {
        PipeClient client;
        DaemonReadiness readiness(client);
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        daemon.send(R"({"type":"ready","version":"2.0"})"
                    "\n");
        QTRY_COMPARE(client.connectionStage(), PipeClient::Stage::Ready);
        QVERIFY(!readiness.isKnown());
        // The timeout covers the whole grace period plus the usual settling time.
        QTRY_VERIFY_WITH_TIMEOUT(readiness.isKnown(), DaemonReadiness::reportGraceMs + settleMs);
    }

    void neverKnownWhenTheHandshakeIsRefused()
    {
        PipeClient client;
        DaemonReadiness readiness(client);
        FakeDaemon daemon;
        // A refused handshake makes the client connect again, so at least two connections are
        // expected, and changed fires even though readiness never becomes known.
        daemon.setRefusesHandshakes(true);
        QSignalSpy changes(&readiness, &DaemonReadiness::changed);
        QVERIFY(daemon.listen());
        PipeClient::Platform platform = PipeClient::systemPlatform();
        platform.pipeName = daemon.path();
        client.setPlatform(platform);
        client.connectToPipe();
        QTRY_VERIFY_WITH_TIMEOUT(daemon.connectionCount() >= 2, settleMs);
        QVERIFY(changes.count() >= 1);
        QVERIFY(!readiness.isKnown());
    }

private:
    QTemporaryDir m_programData;
};

QTEST_GUILESS_MAIN(TestDaemonReadiness)
#include "tst_daemonreadiness.moc"
