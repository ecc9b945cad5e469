/*
 * Drives PipeClient, the client of the daemon's local socket, either through a FakeDaemon or by
 * passing bytes straight to receiveBytes. The tests cover the handshake and the status query after
 * "ready", line framing over the socket, and the retry policy: errorRetryLimit quick retries, then
 * doubling slow pauses, with the budget renewed only after "ready". They also cover commands and
 * shutdown on quit; tunnel, account, speed and update state and the order of their signals;
 * sign-in; the desktop copy of the diagnostics archive; the peer check before any byte is sent;
 * bounded display text; and a flood into StatsStore. m_now is a fake clock handed to clients
 * through their platform, so speeds come from chosen intervals.
 */
#include "app/startup.h"
#include "fakedaemon.h"
#include "ipc/diagarchive.h"
#include "ipc/jsonfields.h"
#include "ipc/pipeclient.h"
#include "pipeclientfixture.h"
#include "signallog.h"
#include "stats/statsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace PipeClientFixture;

namespace {

// The first slow pause is a second; timers never fire early by more than a little.
constexpr qint64 slowPauseLowerBoundMs = PipeClient::slowRetryFirstMs * 9 / 10;

// QVERIFY returns only from this helper, so a failed open records a failure while the calling test
// keeps running.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// An unopenable file reads as a marker rather than empty bytes, so comparing it with expected
// contents fails instead of matching an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Makes the folder the user's home and gives the desktop folder found there.
QString useHome(const QTemporaryDir &home)
{
    // With HOME and XDG_CONFIG_HOME under the temporary folder, QStandardPaths resolves the
    // desktop there, so no copy reaches the real desktop. The variables stay set for the rest of
    // the process.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

// Registered so PipeClient::Stage can be a QTest data column compared with QTEST.
Q_DECLARE_METATYPE(PipeClient::Stage)

class TestPipeClient : public QObject
{
    Q_OBJECT

private:
    // Program-data folder set up once in initTestCase and emptied before each test, so no test
    // sees files left by another.
    QTemporaryDir m_programData;
    // Fake clock in milliseconds. Clients built with platformWithClock read it at each report, and
    // tests advance it to set the interval between two status reports.
    qint64 m_now = 1000000;

    // A client connected to the fake daemon with its handshake already received.
    bool connectClient(PipeClient &client, FakeDaemon &daemon)
    {
        // The lambda reads m_now at each call, so later changes to m_now reach the client.
        return PipeClientFixture::connectClient(client, daemon, [this] { return m_now; });
    }

    // Sends the bytes, then a "pong", and waits for the pong: everything before it has
    // been handled by then.
    void settle(PipeClient &client, FakeDaemon &daemon, const QByteArray &bytes)
    {
        // A new number each call keeps a pong from an earlier settle from satisfying this wait.
        const QString marker = QString::number(++m_marker);
        QSignalSpy versions(&client, &PipeClient::versionReceived);
        daemon.send(bytes + "{\"type\":\"pong\",\"version\":\"" + marker.toLatin1() + "\"}\n");
        // On time-out QVERIFY records the failure and returns from settle only; the calling test
        // then goes on.
        QVERIFY(QTest::qWaitFor(
                [&] { return !versions.isEmpty() && versions.last().first().toString() == marker; },
                settleMs));
    }

    // The daemon's "diag_ready" for the archive, after the client's request when given one.
    static void answerDiag(FakeDaemon &daemon, PipeClient *requestingClient, const QString &archive)
    {
        // Without a requesting client the diag_ready arrives unasked for, which the refusal tests
        // use.
        if (requestingClient)
            requestingClient->sendGetDiag();
        const QJsonObject message { { u"type"_s, u"diag_ready"_s }, { u"diag_path"_s, archive } };
        daemon.send(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    }

    // A pong sets the status to "pong v" and the marker. This replaces a status such as "diag copy
    // failed", so a later wait for that same status cannot pass on the old value.
    void setStatusByPong(PipeClient &client, FakeDaemon &daemon) { settle(client, daemon, {}); }

    // Never reset, so markers stay unique across all tests of one run.
    int m_marker = 0;

private slots:
    void initTestCase() { QVERIFY(PipeClientFixture::setUpProgramData(m_programData)); }
    void init() { PipeClientFixture::emptyProgramData(m_programData); }

    // --- Handshake -------------------------------------------------------------------

    void readyAnswersWithOneStatusQuery()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy versions(&client, &PipeClient::versionReceived);

        // The fixture has already received the handshake, so the status command must be the
        // daemon's second line.
        daemon.send(R"({"type":"ready","version":"2.4.1"})"
                    "\n");
        QTRY_COMPARE(daemon.lines().size(), 2);
        QCOMPARE(daemon.lines().at(1), R"({"cmd":"status"})");
        // The ready message sets the status with its version and raises versionReceived once.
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

        // Each of the first six lines is dropped: an array, a number, broken JSON, a bare string,
        // a type that differs only in case, and an object with no type. Only the pong's version 9
        // may come out, and the status shows it.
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
        // Two complete lines in one call are handled one after the other, with no signal of the
        // second before the first's.
        client.receiveBytes(R"({"type":"login_complete"})"
                            "\n"
                            R"({"type":"logged_out"})"
                            "\n");
        // login_complete raises authenticatedChanged, then accountKnownChanged, then
        // statusChanged, then loginComplete. logged_out clears authenticated; the account stays
        // known, so accountKnownChanged is not raised again.
        QCOMPARE(log.names,
                 (QStringList { u"authenticatedChanged"_s, u"accountKnownChanged"_s,
                                u"statusChanged"_s, u"loginComplete"_s, u"authenticatedChanged"_s,
                                u"statusChanged"_s, u"loggedOut"_s }));
    }

    void partialLineOfADroppedConnectionIsForgotten()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        // Half a pong sits in the client's buffer when the connection drops. If it were kept, the
        // next ready line would be joined to it and no version would come.
        daemon.send("{\"type\":\"pong\",\"vers");
        QTest::qWait(50);
        daemon.dropConnection();
        // The client reconnects by itself within settleMs.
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
        // A tunnel that is up with an address and a signed-in account, so the close below has
        // something to reset.
        daemon.send(statusLine(R"("status":"connected","ip":"10.0.0.2","authenticated":true)"));
        QTRY_COMPARE(client.vpnState(), u"connected"_s);
        QVERIFY(client.authenticated());

        daemon.dropConnection();
        // The close alone resets the tunnel state, authenticated and the address, before any new
        // connection has reported anything.
        QTRY_COMPARE(client.vpnState(), u"disconnected"_s);
        QVERIFY(!client.authenticated());
        QCOMPARE(client.vpnIp(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 2, settleMs);
        // The newest line the daemon holds is the handshake of the new connection.
        QTRY_VERIFY(daemon.lines().last().startsWith(R"({"magic":"TOVIVPN_IPC")"));
    }

    void retryBudgetAndItsReset()
    {
        PipeClient client;
        FakeDaemon daemon;
        // The platform points at the daemon's path, but nothing listens there yet, so every
        // attempt fails.
        client.setPlatform(platform(daemon.path()));
        // Failed attempts only: the peer's close of an established pipe reports an error too.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> failures;
        connect(client.findChild<QLocalSocket *>(), &QLocalSocket::errorOccurred, this,
                [&](QLocalSocket::LocalSocketError error) {
                    if (error != QLocalSocket::PeerClosedError)
                        failures.append(clock.elapsed());
                });

        // No daemon: the first attempt and ten quick retries, then a longer pause.
        client.connectToPipe();
        // Worked: 12 failures are the first attempt plus errorRetryLimit quick retries (ten), then
        // one more after the first slow pause. So the gap between the 11th and 12th must be at
        // least 90% of slowRetryFirstMs.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 12, 20000);
        QVERIFY(failures.at(11) - failures.at(10) >= slowPauseLowerBoundMs);
        QVERIFY(client.status().startsWith(u"error: "_s));

        // A connection that the daemon answers and that drops again earns a new budget.
        QVERIFY(daemon.listen());
        // connectToPipe starts at once instead of waiting out the slow pause.
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 1);
        daemon.send(R"({"type":"ready","version":"1"})"
                    "\n");
        // The budget is renewed only once the daemon has said it is ready, so the test waits for
        // that before stopping the daemon.
        QTRY_VERIFY(client.status().startsWith(u"ready"_s));
        failures.clear();
        daemon.stop();
        // Stopping the listening daemon makes every attempt fail again, and the failures are
        // counted from a cleared list.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 12, 20000);
        QVERIFY(failures.at(11) - failures.at(10) >= slowPauseLowerBoundMs);
        // Each of the ten quick gaps stays below the slow lower bound plus settleMs, which shows
        // the quick pace came back with the new budget.
        for (int i = 1; i < 11; ++i)
            QVERIFY(failures.at(i) - failures.at(i - 1) < slowPauseLowerBoundMs + settleMs);
    }

    // Connections that end before "ready" spend the budget like errors do: a daemon that
    // refuses every handshake, or a peer this client refuses, is not retried at the quick
    // pace for ever.
    void budgetIsNotResetBeforeReady_data()
    {
        QTest::addColumn<bool>("daemonRefuses");
        QTest::addColumn<bool>("peerRefused");
        QTest::newRow("daemon refuses every handshake") << true << false;
        QTest::newRow("peer served by another user") << false << true;
    }

    void budgetIsNotResetBeforeReady()
    {
        QFETCH(bool, daemonRefuses);
        QFETCH(bool, peerRefused);
        // Each refused peer would log a warning; this rule silences them for the test, and the
        // last line restores the default rules.
        QLoggingCategory::setFilterRules(u"tovivpn.pipe.warning=false"_s);
        PipeClient client;
        FakeDaemon daemon;
        daemon.setRefusesHandshakes(daemonRefuses);
        QVERIFY(daemon.listen());
        PipeClient::Platform platform = PipeClientFixture::platform(daemon.path());
        if (peerRefused)
            platform.servingPeer = [](qintptr) {
                return PipeEndpoint::Peer { false, u"uid 4242"_s };
            };
        client.setPlatform(platform);
        // Timed where the attempts are made: a local socket connects within the call.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> connections;
        connect(client.findChild<QLocalSocket *>(), &QLocalSocket::connected, this,
                [&] { connections.append(clock.elapsed()); });
        client.connectToPipe();

        // The first attempt and ten quick retries, then the pause grows.
        QTRY_COMPARE_WITH_TIMEOUT(connections.size(), 12, 20000);
        QVERIFY2(connections.at(11) - connections.at(10) >= slowPauseLowerBoundMs,
                 qPrintable(QString::number(connections.at(11) - connections.at(10))));
        // The daemon saw all 12 connections. A refused peer got no byte, while a daemon refusing
        // handshakes was sent at least 11 handshake lines.
        QTRY_COMPARE(daemon.connectionCount(), 12);
        if (peerRefused)
            QCOMPARE(daemon.bytesReceived(), 0);
        else
            QVERIFY(daemon.lines().size() >= 11);
        QLoggingCategory::setFilterRules(QString());
    }

    void daemonComingBackAfterTheBudgetIsFound_data()
    {
        QTest::addColumn<bool>("userAsks");
        QTest::newRow("by the next slow attempt") << false;
        QTest::newRow("at once when the user asks") << true;
    }

    void daemonComingBackAfterTheBudgetIsFound()
    {
        QFETCH(bool, userAsks);
        PipeClient client;
        FakeDaemon daemon;
        client.setPlatform(platform(daemon.path()));
        int failures = 0;
        auto *socket = client.findChild<QLocalSocket *>();
        connect(socket, &QLocalSocket::errorOccurred, this, [&failures] { ++failures; });
        client.connectToPipe();
        // 11 errors are the first attempt and the ten quick retries; from here the client waits
        // out slow pauses.
        QTRY_COMPARE_WITH_TIMEOUT(failures, 11, 20000); // the quick budget is spent

        QVERIFY(daemon.listen());
        if (userAsks) {
            // A local socket connects within the call: nothing waits for a timer.
            client.retryNow();
            QCOMPARE(socket->state(), QLocalSocket::ConnectedState);
            client.retryNow(); // already connected: nothing more
        }
        // Without the user, the next slow attempt comes after about slowRetryFirstMs, or twice
        // that if the pause doubled first; the timeout allows for both plus settleMs.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 1,
                                  2 * PipeClient::slowRetryFirstMs + settleMs);
        QTRY_COMPARE(daemon.lines().size(), 1);
        QVERIFY(daemon.lines().first().startsWith(R"({"magic":"TOVIVPN_IPC")"));
        // A further reconnectDelayMs brings no second connection: once connected, neither the
        // retryNow calls nor a pending retry opens another one.
        QTest::qWait(PipeClient::reconnectDelayMs);
        QCOMPARE(daemon.connectionCount(), 1);
    }

    // Each failure's pause: ten quick ones, then doubling from 1 s and staying at 60 s.
    void retryPausesGrowAfterTheBudget()
    {
        PipeClient client;
        // Nothing can listen at this path, so each attempt fails.
        client.setPlatform(platform(u"/nonexistent/tovivpn-test.sock"_s));
        auto *socket = client.findChild<QLocalSocket *>();
        // Found by its object name, so renaming the client's retry timer breaks this test.
        const auto *timer = client.findChild<QTimer *>(u"reconnectTimer"_s);
        QVERIFY(timer);
        // The first attempt fails within the call: nothing listens there.
        client.connectToPipe();
        // -1 is recorded when no retry timer is running after a failure.
        QList<int> pauses { timer->isActive() ? timer->interval() : -1 };
        for (int failure = 1; failure < 18; ++failure) {
            // Emitting errorOccurred directly drives the retry logic 17 more times without any
            // real waiting.
            emit socket->errorOccurred(QLocalSocket::ServerNotFoundError);
            pauses.append(timer->isActive() ? timer->interval() : -1);
        }
        // Worked: 18 pauses are errorRetryLimit pauses of reconnectDelayMs, then 1000, 2000, 4000
        // and so on to 32000. The next, 64000, is held at 60000, and so is the one after it.
        QList<int> expected(PipeClient::errorRetryLimit, PipeClient::reconnectDelayMs);
        expected += { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 };
        QCOMPARE(pauses, expected);

        // The user's retry starts the slow pauses over; it does not renew the budget.
        client.retryNow();
        // retryNow resets the slow pause to slowRetryFirstMs, and the next failure doubles it at
        // once with no quick retries, because the budget was not renewed.
        QCOMPARE(timer->interval(), PipeClient::slowRetryFirstMs);
        emit socket->errorOccurred(QLocalSocket::ServerNotFoundError);
        QCOMPARE(timer->interval(), 2 * PipeClient::slowRetryFirstMs);
    }

    // Start-up's first connection would close whatever an earlier retry opened.
    void retryNowBeforeTheFirstConnectionDoesNothing()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(daemon.listen());
        client.setPlatform(platform(daemon.path()));
        // Before connectToPipe has ever run, retryNow opens nothing, either now or from a timer
        // later.
        client.retryNow();
        QCOMPARE(client.findChild<QLocalSocket *>()->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(client.connectionStage(), PipeClient::Stage::NotStarted);
        QTest::qWait(2 * PipeClient::reconnectDelayMs);
        QCOMPARE(daemon.connectionCount(), 0);
    }

    // What the daemon's trouble is, while the connection is open and as it closes.
    void daemonProblemFollowsTheConnection_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<PipeClient::Stage>("stageWhileOpen");
        QTest::addColumn<QString>("problemWhileOpen");
        QTest::addColumn<QString>("problemAfterClose");

        // The daemon took the connection but never said ready; closing then is reported as a close
        // before ready.
        QTest::newRow("nothing") << QByteArray() << PipeClient::Stage::AwaitingReady
                                 << u"the daemon took the connection but has not said it is ready"_s
                                 << u"the daemon closed the connection before it was ready"_s;
        // A refused handshake's reason stays through the close rather than being replaced by the
        // plain close text.
        QTest::newRow("handshake refused") << QByteArray(R"({"type":"error","error":"bad token"})"
                                                         "\n")
                                           << PipeClient::Stage::AwaitingReady
                                           << u"the daemon refused the connection: bad token"_s
                                           << u"the daemon refused the connection: bad token"_s;
        // Once ready there is no problem while open; a later close is reported without a reason.
        QTest::newRow("ready") << QByteArray(R"({"type":"ready","version":"1"})"
                                             "\n")
                               << PipeClient::Stage::Ready << QString()
                               << u"the daemon closed the connection"_s;
    }

    void daemonProblemFollowsTheConnection()
    {
        QFETCH(QByteArray, said);
        PipeClient client;
        FakeDaemon daemon;
        // A client that has never connected has no problem to report.
        QCOMPARE(client.daemonProblem(), QString());
        QVERIFY(connectClient(client, daemon));
        settle(client, daemon, said);
        QTEST(client.connectionStage(), "stageWhileOpen");
        QTEST(client.daemonProblem(), "problemWhileOpen");

        // Read as the client has handled the close, before its next attempt.
        QString problemAtClose;
        PipeClient::Stage stageAtClose = PipeClient::Stage::NotStarted;
        connect(client.findChild<QLocalSocket *>(), &QLocalSocket::disconnected, this, [&] {
            problemAtClose = client.daemonProblem();
            stageAtClose = client.connectionStage();
        });
        daemon.dropConnection();
        // stageAtClose starts as NotStarted, so this wait passes only after the disconnected
        // handler has run.
        QTRY_COMPARE(stageAtClose, PipeClient::Stage::Closed);
        QTEST(problemAtClose, "problemAfterClose");
    }

    void accessDeniedOncePerBudget()
    {
        PipeClient client;
        client.setPlatform(platform(u"/nonexistent/tovivpn-test.sock"_s));
        QSignalSpy denied(&client, &PipeClient::accessDenied);
        auto *socket = client.findChild<QLocalSocket *>();
        // Twice the quick budget of access errors: accessDenied is raised once, not on every
        // failure.
        for (int attempt = 0; attempt < 2 * PipeClient::errorRetryLimit; ++attempt)
            emit socket->errorOccurred(QLocalSocket::SocketAccessError);
        QCOMPARE(denied.count(), 1);

        // connectToPipe starts a new budget, so the next access error raises accessDenied again.
        client.connectToPipe(); // a fresh start is a fresh budget
        emit socket->errorOccurred(QLocalSocket::SocketAccessError);
        QCOMPARE(denied.count(), 2);
    }

    void noReconnectAfterShutdown()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        // Once shutdown is sent, the daemon's close is expected and must not bring a reconnect.
        client.sendShutdown();
        QTRY_COMPARE(daemon.lines().size(), 2);
        QCOMPARE(daemon.lines().at(1), R"({"cmd":"shutdown"})");

        daemon.dropConnection();
        QTRY_COMPARE(client.status(), u"disconnected"_s);
        // Three quick retry delays pass with no second connection.
        QTest::qWait(3 * PipeClient::reconnectDelayMs);
        QCOMPARE(daemon.connectionCount(), 1);

        // The mark is spent: the next connection's loss reconnects as usual.
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 2);
        daemon.dropConnection();
        // Without the shutdown mark, a dropped connection reconnects within settleMs.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 3, settleMs);
    }

    void connectToPipeOnAConnectedClientStartsOver()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        // connectToPipe on an open connection closes it and opens a new one. The daemon then holds
        // a second handshake, and the status is back at the handshake stage because no ready has
        // come.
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

        // connecting starts the periodic status command, and the wait below needs it within
        // settleMs.
        daemon.send(statusLine(R"("status":"connecting")"));
        QTRY_COMPARE_WITH_TIMEOUT(daemon.count(poll), 2, settleMs);

        daemon.send(statusLine(R"("status":"failed")"));
        // failed stops the poll: two whole poll intervals pass with no new status command.
        QTRY_COMPARE(client.vpnState(), u"failed"_s);
        const int pollsWhenStopped = daemon.count(poll);
        QTest::qWait(2 * PipeClient::statusPollIntervalMs);
        QCOMPARE(daemon.count(poll), pollsWhenStopped);

        daemon.send(statusLine(R"("status":"reconnecting")"));
        // reconnecting starts the poll again, and closing the connection stops it just as failed
        // did.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.count(poll), pollsWhenStopped + 1, settleMs);
        daemon.dropConnection();
        QTRY_COMPARE(client.vpnState(), u"disconnected"_s);
        const int pollsAtDisconnect = daemon.count(poll);
        QTest::qWait(2 * PipeClient::statusPollIntervalMs);
        QCOMPARE(daemon.count(poll), pollsAtDisconnect);
    }

    // --- Commands --------------------------------------------------------------------

    void commandsRefusedWhileNotConnected()
    {
        PipeClient client;
        client.setPlatform(platform(u"/nonexistent/tovivpn-test.sock"_s));
        QSignalSpy statuses(&client, &PipeClient::statusChanged);

        // Shutdown and apply-update are refused silently while not connected, with no status
        // change at all.
        client.sendShutdown();
        client.sendApplyUpdate();
        QCOMPARE(statuses.count(), 0);
        QCOMPARE(client.status(), u"disconnected"_s);

        client.sendDisconnect();
        client.sendConnect();
        client.sendSetKillSwitchMode(u"never"_s);
        // The other commands set "not connected" once; the second and third refusals leave the
        // same status, so only one statusChanged is raised.
        QCOMPARE(client.status(), u"not connected"_s);
        QCOMPARE(statuses.count(), 1);

        // The refused apply-update set no mark, so a pushed "updating" restarts nothing.
        QSignalSpy restarts(&client, &PipeClient::restartConfirmed);
        client.receiveBytes(R"({"type":"updating"})"
                            "\n");
        QCOMPARE(restarts.count(), 0);
        // An updating message pushed by the daemon still marks the client as updating, even with
        // no restart.
        QVERIFY(client.isUpdating());
    }

    void aboutToQuitShutsDownOnlyWithoutKillSwitch_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("applyUpdate");
        QTest::addColumn<bool>("shutdown");

        // Only lower-case "never" shuts the daemon down on quit. "Never", any kill-switch mode and
        // an update being applied all leave the daemon running.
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
        // Waiting for the mode makes sure the report was handled before onAboutToQuit reads it.
        QTRY_COMPARE(client.killSwitchMode(), QString::fromUtf8(mode));
        if (applyUpdate)
            client.sendApplyUpdate();

        client.onAboutToQuit();
        client.sendPing(); // a marker: everything before it has been written
        QTRY_VERIFY(daemon.lines().endsWith(R"({"cmd":"ping"})"));
        // Counted after the ping marker has arrived, so a shutdown written by onAboutToQuit would
        // already be there.
        QCOMPARE(daemon.count(R"({"cmd":"shutdown"})"), shutdown ? 1 : 0);
    }

    void updateErrorEndsApplyingSoQuitShutsDownAgain()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        // Applying an update blocks the shutdown on quit. The daemon's update error below ends the
        // update, so quitting sends shutdown again.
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
        client.setPlatform(platformWithClock([this] { return m_now; }));
        SignalLog log(&client);
        const QByteArray connected =
                statusLine(R"("status":"connected","ip":"10.1.0.2","up":100,"down":200)");
        client.receiveBytes(connected);
        // The first connected report raises the state change and then the traffic change.
        QCOMPARE(log.names, (QStringList { u"vpnStateChanged"_s, u"trafficChanged"_s }));

        log.names.clear();
        client.receiveBytes(connected);
        // The same report again raises nothing.
        QVERIFY(log.names.isEmpty());

        // An unknown state is kept verbatim and treated as inactive.
        client.receiveBytes(statusLine(R"("status":"paused","ip":"10.1.0.2","up":100,"down":200)"));
        QCOMPARE(client.vpnState(), u"paused"_s);
        QCOMPARE(log.names, (QStringList { u"vpnStateChanged"_s, u"trafficChanged"_s }));
        // An inactive state such as "paused" zeroes the speeds.
        QCOMPARE(client.upSpeed(), 0.0);
    }

    void statusReportNotificationOrder()
    {
        PipeClient client;
        client.setPlatform(platformWithClock([this] { return m_now; }));
        client.receiveBytes(
                statusLine(R"("status":"connected","up":1,"down":1,"connected_since":"a")"));
        // Two seconds on, the counters have grown, so the speeds are above zero before the failing
        // report arrives.
        m_now += 2000;
        client.receiveBytes(
                statusLine(R"("status":"connected","up":5,"down":9,"connected_since":"a")"));
        QVERIFY(client.upSpeed() > 0);

        SignalLog log(&client);
        QString endpointAtFirstNotice;
        // Records the endpoint at the first vpnStateChanged. The appended "|" makes even an empty
        // endpoint a non-null string, so only the first notice is kept.
        connect(&client, &PipeClient::vpnStateChanged, this, [&] {
            if (endpointAtFirstNotice.isNull())
                endpointAtFirstNotice = client.endpoint() + u"|"_s;
        });
        client.receiveBytes(statusLine(
                R"("authenticated":true,"kill_switch_mode":"always","username":"ann","status":"failed",)"
                R"("endpoint":"198.51.100.7:443","error":"boom","up":7,"down":9,"connected_since":"a")"));
        // Account, kill switch and username are announced before the tunnel. vpnStateChanged and
        // trafficChanged come twice while this one report is handled.
        QCOMPARE(log.names,
                 (QStringList { u"authenticatedChanged"_s, u"accountKnownChanged"_s,
                                u"killSwitchChanged"_s, u"usernameChanged"_s, u"vpnStateChanged"_s,
                                u"trafficChanged"_s, u"vpnStateChanged"_s, u"trafficChanged"_s }));
        // At the first state notice the endpoint is still empty; the new address and error are in
        // place once the report has been handled.
        QCOMPARE(endpointAtFirstNotice, u"|"_s);
        QCOMPARE(client.endpoint(), u"198.51.100.7:443"_s);
        QCOMPARE(client.errorText(), u"boom"_s);
    }

    // The window picks no screen until this is true, so it must come with the first word
    // on the account, and also when that word cannot come.
    void accountKnownFromTheFirstReportOnIt_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("authenticated");

        QTest::newRow("signed out") << statusLine(R"("authenticated":false)") << true << false;
        QTest::newRow("signed in") << statusLine(R"("authenticated":true)") << true << true;
        // A report with no authenticated member leaves the account unknown.
        QTest::newRow("report silent on the account")
                << statusLine(R"("status":"connected")") << false << false;
        QTest::newRow("sign-in completed") << QByteArray(R"({"type":"login_complete"})"
                                                         "\n")
                                           << true << true;
        // ready says nothing about the account, so the account stays unknown.
        QTest::newRow("ready alone") << QByteArray(R"({"type":"ready","version":"1"})"
                                                   "\n")
                                     << false << false;
    }

    void accountKnownFromTheFirstReportOnIt()
    {
        QFETCH(QByteArray, lines);
        PipeClient client;
        QSignalSpy known(&client, &PipeClient::accountKnownChanged);
        QVERIFY(!client.accountKnown());
        client.receiveBytes(lines);
        QTEST(client.accountKnown(), "known");
        QTEST(client.authenticated(), "authenticated");
        // accountKnownChanged is raised exactly once when the account becomes known, and never
        // while it stays unknown.
        QCOMPARE(known.count(), client.accountKnown() ? 1 : 0);

        // Known once, known for good: a later report changes only the account itself.
        client.receiveBytes(statusLine(R"("authenticated":false)"));
        client.receiveBytes(R"({"type":"logged_out"})"
                            "\n");
        QVERIFY(client.accountKnown());
        QCOMPARE(known.count(), 1);
    }

    void accountKnownWhenTheDaemonCannotTell()
    {
        // No daemon at all.
        PipeClient absent;
        // A path inside the emptied program-data folder where nothing listens.
        absent.setPlatform(platform(m_programData.filePath(u"no-daemon-here"_s)));
        absent.connectToPipe();
        // A failed connection makes the account known as signed out, so the window is not left
        // waiting for a word that cannot come.
        QTRY_VERIFY(absent.accountKnown());
        QVERIFY(!absent.authenticated());

        // A daemon that takes the connection and says nothing.
        PipeClient waiting;
        FakeDaemon daemon;
        QVERIFY(connectClient(waiting, daemon));
        QVERIFY(!waiting.accountKnown());
        // A daemon that stays silent makes the account known as signed out after accountWaitMs.
        QTRY_VERIFY_WITH_TIMEOUT(waiting.accountKnown(), PipeClient::accountWaitMs + settleMs);
        QVERIFY(!waiting.authenticated());
    }

    void missingMembersClearOrKeep()
    {
        PipeClient client;
        client.receiveBytes(statusLine(
                R"("authenticated":true,"kill_switch_mode":"always","username":"ann","status":"connected","error":"e","attempt":3)"));
        // A status report with no members: username, tunnel state, error and attempt are cleared,
        // while authenticated and the kill-switch mode keep their last values.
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
        // Worked for the first row: up grows by 4000 - 1000 = 3000 bytes in 1.5 s, giving 2000 per
        // second; down stays at 5000, giving 0.
        QTest::addColumn<double>("upSpeed");
        QTest::addColumn<double>("downSpeed");

        // Each row follows a sample of up 1000, down 5000 that left the speeds at 10 and 20.
        QTest::newRow("3000 bytes in 1.5 s")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(1500)
                << 2000.0 << 0.0;
        // Samples 100 ms apart, and exactly 200 ms apart, keep the previous speeds 10 and 20
        // rather than dividing by a very short interval.
        QTest::newRow("within 0.2 s keeps speeds")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(100)
                << 10.0 << 20.0;
        QTest::newRow("exactly 0.2 s keeps speeds")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(200)
                << 10.0 << 20.0;
        // A different connected_since starts a new session with no earlier sample to compare, so
        // both speeds are 0.
        QTest::newRow("new session zeroes")
                << QByteArray(R"("up":4000,"down":6000,"connected_since":"s2")") << qint64(1500)
                << 0.0 << 0.0;
        // A counter that goes down zeroes both speeds, not only the one that fell.
        QTest::newRow("counter going backwards zeroes")
                << QByteArray(R"("up":4000,"down":10,"connected_since":"s1")") << qint64(1500)
                << 0.0 << 0.0;
        // A clock that runs backwards keeps the previous speeds, like an interval that is too
        // short.
        QTest::newRow("clock going backwards")
                << QByteArray(R"("up":4000,"down":5000,"connected_since":"s1")") << qint64(-1500)
                << 10.0 << 20.0;
    }

    void speeds()
    {
        QFETCH(QByteArray, second);
        QFETCH(qint64, elapsedMs);
        PipeClient client;
        client.setPlatform(platformWithClock([this] { return m_now; }));
        const QByteArray state = R"("status":"connected",)";
        // Worked: 10 bytes up and 20 bytes down in 1 s give the starting speeds 10 and 20.
        client.receiveBytes(statusLine(state + R"("up":990,"down":4980,"connected_since":"s1")"));
        m_now += 1000;
        client.receiveBytes(statusLine(state + R"("up":1000,"down":5000,"connected_since":"s1")"));
        QCOMPARE(client.upSpeed(), 10.0);
        QCOMPARE(client.downSpeed(), 20.0);

        QSignalSpy traffic(&client, &PipeClient::trafficChanged);
        m_now += elapsedMs;
        client.receiveBytes(statusLine(state + second));
        // Each row raises trafficChanged exactly once, whether the speeds change or are kept.
        QCOMPARE(traffic.count(), 1);
        QTEST(client.upSpeed(), "upSpeed");
        QTEST(client.downSpeed(), "downSpeed");
    }

    void identicalReportsRaiseNothingAndKeepTheSampleTime()
    {
        PipeClient client;
        client.setPlatform(platformWithClock([this] { return m_now; }));
        const QByteArray report = statusLine(
                R"("status":"connected","up":100,"down":100,"connected_since":"s","username":"u")");
        client.receiveBytes(report);
        SignalLog log(&client);
        m_now += 1000;
        client.receiveBytes(report);
        // The repeated report raises nothing and leaves the sample time where it was.
        QVERIFY(log.names.isEmpty());

        // The next change is divided by the whole time since the last change.
        m_now += 1000;
        client.receiveBytes(statusLine(
                R"("status":"connected","up":2100,"down":100,"connected_since":"s","username":"u")"));
        // Worked: 2000 bytes over the 2 s since the last change is 1000 per second. Had the repeat
        // moved the sample time, the result would be 2000.
        QCOMPARE(client.upSpeed(), 1000.0);
    }

    void leavingActiveStateZeroesSpeeds()
    {
        PipeClient client;
        client.setPlatform(platformWithClock([this] { return m_now; }));
        client.receiveBytes(
                statusLine(R"("status":"connected","up":0,"down":0,"connected_since":"s")"));
        m_now += 1000;
        client.receiveBytes(
                statusLine(R"("status":"connected","up":500,"down":0,"connected_since":"s")"));
        QCOMPARE(client.upSpeed(), 500.0);

        SignalLog log(&client);
        client.receiveBytes(
                statusLine(R"("status":"failed","up":500,"down":0,"connected_since":"s")"));
        // Leaving the active state raises the state change and then zeroes the speeds, while the
        // byte counter up keeps 500.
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
        // A progress message alone makes the client updating, with progress 40.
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
        // update_ready ends updating and puts progress at 100.
        QCOMPARE(log.names, (QStringList { u"updating"_s, u"updateReadyChanged"_s }));
        QVERIFY(!client.isUpdating());
        QCOMPARE(client.updateProgress(), 100);

        // Pushed without our apply command: updating, but no restart.
        daemon.send(R"({"type":"updating"})"
                    "\n");
        QTRY_VERIFY(client.isUpdating());
        // An updating message the client did not ask for confirms no restart.
        QCOMPARE(restarts.count(), 0);

        client.sendApplyUpdate();
        daemon.send(R"({"type":"updating"})"
                    "\n");
        // After the client's own apply command, updating confirms a restart once.
        QTRY_COMPARE(restarts.count(), 1);
    }

    void updateErrorRule_data()
    {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ends");

        // Of these texts only "update download failed", lower-case with a space after "update",
        // ends a running update; the same text ends nothing when no update runs.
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
        // Every error sets the status and the error text and raises vpnStateChanged once. Only an
        // error that ends an update raises updating and resets the progress from 55 to 0.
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
        // logged_out sets the tunnel state to disconnected, clears authenticated and raises
        // loggedOut last.
        QCOMPARE(client.vpnState(), u"disconnected"_s);
        QVERIFY(!client.authenticated());
        QCOMPARE(client.status(), u"logged out"_s);
        QCOMPARE(log.names.last(), u"loggedOut"_s);
    }

    void signInMessages()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        const QString statusBefore = client.status();
        QSignalSpy opened(&client, &PipeClient::browserOpened);
        QSignalSpy failed(&client, &PipeClient::loginFailed);
        client.sendLoginStart();
        daemon.send(
                R"({"type":"browser_opened","login_url":"http://127.0.0.1:5000/x","expires_at":"2026-12-12T10:00:00Z"})"
                "\n"
                R"({"type":"login_failed","error":"expired"})"
                "\n");
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(0).toString(), u"http://127.0.0.1:5000/x"_s);
        QCOMPARE(opened.first().at(1).toString(), u"2026-12-12T10:00:00Z"_s);
        QCOMPARE(failed.first().first().toString(), u"expired"_s);
        // Neither sign-in message changes the status line.
        QCOMPARE(client.status(), statusBefore);
    }

    // One browser per sign-in this client began and that has not ended: a daemon cannot
    // make the program open page after page.
    void browserOpensOncePerSignIn()
    {
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy opened(&client, &PipeClient::browserOpened);
        QSignalSpy reissued(&client, &PipeClient::loginPageReissued);
        const QByteArray browser =
                R"({"type":"browser_opened","login_url":"http://127.0.0.1:5000/x","expires_at":"e"})"
                "\n";

        // 300 browser_opened lines without a sign-in of this client's open nothing and reissue
        // nothing.
        settle(client, daemon, browser.repeated(300));
        QCOMPARE(opened.count(), 0); // never asked for
        QCOMPARE(reissued.count(), 0);

        client.sendLoginStart();
        // Three pages for one sign-in: the first opens the browser, the other two are reissues.
        settle(client, daemon, browser.repeated(3));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(reissued.count(), 2);
        // A new page for the same sign-in replaces the address without a second browser.
        settle(client, daemon,
               R"({"type":"browser_opened","login_url":"http://127.0.0.1:5000/y","expires_at":"f"})"
               "\n");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(reissued.count(), 3);
        QCOMPARE(reissued.last(), (QVariantList { u"http://127.0.0.1:5000/y"_s, u"f"_s }));
        reissued.clear();

        const QByteArrayList endings {
            R"({"type":"login_failed","error":"expired"})"
            "\n",
            R"({"type":"login_complete"})"
            "\n",
        };
        // Each new sign-in is ended by the daemon before its page arrives, so the page opens no
        // browser.
        for (const QByteArray &ending : endings) {
            client.sendLoginStart();
            settle(client, daemon, ending + browser);
            QCOMPARE(opened.count(), 1);
        }

        client.sendLoginStart();
        // Cancelling from this side also ends the sign-in before its page arrives.
        client.sendLoginCancel();
        settle(client, daemon, browser);
        QCOMPARE(opened.count(), 1);

        client.sendLoginStart();
        // A live sign-in opens one browser; its second page only reissues.
        settle(client, daemon, browser + browser);
        QCOMPARE(opened.count(), 2);

        // A sign-in does not outlive its connection.
        client.sendLoginStart();
        // Dropped with a sign-in started, then reconnected; the page that follows arrives on the
        // new connection.
        daemon.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(daemon.connectionCount(), 2, settleMs);
        QTRY_COMPARE(client.status(), u"connected — sending handshake"_s);
        settle(client, daemon, browser);
        QCOMPARE(opened.count(), 2);
        // Only the second-to-last sign-in had a page to reissue; none after it ended.
        QCOMPARE(reissued.count(), 1);
    }

    void diagnosticsArchiveCopiedToDesktop()
    {
        QTemporaryDir home;
        const QString desktop = useHome(home);
        QVERIFY(QDir().mkpath(desktop));

        QTemporaryDir daemonSide;
        const QString archive = daemonSide.filePath(u"tovivpn-diag.zip"_s);
        writeFile(archive, "new archive");
        // The older, longer file of the same name must be replaced whole, not overwritten from its
        // start; the exact contents check catches leftover bytes.
        writeFile(desktop + u"/tovivpn-diag.zip"_s, "older archive that is longer");

        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy ready(&client, &PipeClient::diagReady);
        answerDiag(daemon, &client, archive);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(ready.first().first().toString(), desktop + u"/tovivpn-diag.zip"_s);
        QCOMPARE(readFile(desktop + u"/tovivpn-diag.zip"_s), QByteArray("new archive"));
        // The daemon's file is copied, not moved.
        QVERIFY(QFile::exists(archive));
        // No temporary or leftover file stays on the desktop beside the copy.
        QCOMPARE(QDir(desktop).entryList(QDir::Files | QDir::Hidden),
                 QStringList { u"tovivpn-diag.zip"_s });

        client.sendGetDiag();
        // A path that does not exist, and below it an empty path, each give "diag copy failed" and
        // no diagReady.
        daemon.send(R"({"type":"diag_ready","diag_path":"/nonexistent/x.zip"})"
                    "\n");
        QTRY_COMPARE(client.status(), u"diag copy failed"_s);
        QCOMPARE(ready.count(), 1);
        setStatusByPong(client, daemon);
        client.sendGetDiag();
        daemon.send(R"({"type":"diag_ready","diag_path":""})"
                    "\n");
        QTRY_COMPARE(client.status(), u"diag copy failed"_s);
        QCOMPARE(ready.count(), 1);
    }

    // What the daemon names is copied only in answer to our request, only from a regular
    // file of bounded size, and never at the cost of the file already on the desktop.
    void diagnosticsArchiveRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("requested");

        QTest::newRow("unrequested, missing file (would delete the old one)")
                << u"missing"_s << false;
        QTest::newRow("unrequested, readable file") << u"regular"_s << false;
        QTest::newRow("missing file") << u"missing"_s << true;
        QTest::newRow("FIFO (must not block)") << u"fifo"_s << true;
        QTest::newRow("link to a FIFO") << u"link to fifo"_s << true;
        QTest::newRow("device /dev/zero") << u"/dev/zero"_s << true;
        QTest::newRow("directory") << u"directory"_s << true;
        QTest::newRow("larger than any archive") << u"oversized"_s << true;
    }

    void diagnosticsArchiveRefused()
    {
        QFETCH(QString, source);
        QFETCH(bool, requested);
        QTemporaryDir home;
        const QString desktop = useHome(home);
        QVERIFY(QDir().mkpath(desktop));
        QTemporaryDir daemonSide;

        // Each case puts something at this path, and a file with the same name on the desktop
        // holds the user's own contents, which must come through untouched.
        QString path = daemonSide.filePath(u"thesis.docx"_s);
        if (source == "regular"_L1) {
            writeFile(path, "the daemon's choice");
        } else if (source == "fifo"_L1) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (source == "link to fifo"_L1) {
            const QString fifo = daemonSide.filePath(u"fifo"_s);
            QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (source == "directory"_L1) {
            QVERIFY(QDir().mkpath(path));
        } else if (source == "oversized"_L1) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(DiagArchive::maxBytes + 1)); // sparse: costs no disk
        } else if (source.startsWith(u'/')) {
            // Absolute names such as /dev/zero are used as they are; "missing" leaves the path
            // unmade.
            path = source;
        }
        // The desktop file has the source's name, so any copy would overwrite it.
        const QString onDesktop = desktop + u'/' + QFileInfo(path).fileName();
        writeFile(onDesktop, "the user's own file");

        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy ready(&client, &PipeClient::diagReady);
        QStringList statuses;
        connect(&client, &PipeClient::statusChanged, this,
                [&] { statuses.append(client.status()); });
        answerDiag(daemon, requested ? &client : nullptr, path);
        // A refusal raises no signal to wait for, so settle waits until the diag_ready has been
        // handled.
        settle(client, daemon, {});

        QCOMPARE(ready.count(), 0);
        // Only a requested copy reports its failure; an unrequested one is ignored with no status.
        QCOMPARE(statuses.contains(u"diag copy failed"_s), requested);
        QCOMPARE(readFile(onDesktop), QByteArray("the user's own file"));
        // The desktop holds only the user's file: no partial copy or temporary file was left,
        // hidden or not.
        QCOMPARE(QDir(desktop).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList { QFileInfo(path).fileName() });
    }

    // Where the desktop folder does not exist yet, it is made as the user's own.
    void missingDesktopIsCreatedPrivate_data()
    {
        QTest::addColumn<QByteArray>("userDirs");
        QTest::addColumn<QString>("folder");
        QTest::newRow("default") << QByteArray() << u"Desktop"_s;
        QTest::newRow("named in user-dirs.dirs")
                << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n") << u"Schreibtisch"_s;
    }

    void missingDesktopIsCreatedPrivate()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        QTemporaryDir home;
        if (!userDirs.isEmpty()) {
            QVERIFY(QDir().mkpath(home.filePath(u".config"_s)));
            writeFile(home.filePath(u".config/user-dirs.dirs"_s), userDirs);
        }
        // The test mode of the standard paths ignores user-dirs.dirs; the home is a
        // temporary folder here, so the real mode touches nothing of the machine's.
        QStandardPaths::setTestModeEnabled(false);
        // The guard puts test mode back even when a check below fails and returns early.
        const auto restoreTestMode = qScopeGuard([] { QStandardPaths::setTestModeEnabled(true); });
        const QString desktop = useHome(home);
        QCOMPARE(desktop, home.filePath(folder));
        // The desktop folder does not exist before the copy.
        QVERIFY(!QFileInfo::exists(desktop));
        QTemporaryDir daemonSide;
        const QString archive = daemonSide.filePath(u"tovivpn-diag.zip"_s);
        writeFile(archive, "archive");

        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));
        QSignalSpy ready(&client, &PipeClient::diagReady);
        answerDiag(daemon, &client, archive);
        QTRY_COMPARE(ready.count(), 1);
        QCOMPARE(readFile(desktop + u"/tovivpn-diag.zip"_s), QByteArray("archive"));
        struct stat status
        {
        };
        QCOMPARE(stat(QFile::encodeName(desktop).constData(), &status), 0);
        // The folder made for the copy has mode 0700: read, write and search for its owner only.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
    }

    void refusedAccessRaisesAccessDenied()
    {
        if (geteuid() == 0)
            QSKIP("root is never refused by file permissions");
        FakeDaemon daemon;
        QVERIFY(daemon.listen());
        // Owner read only, with no write, so connecting to the socket is refused for this non-root
        // user.
        QVERIFY(QFile::setPermissions(daemon.path(), QFile::ReadOwner));
        PipeClient client;
        client.setPlatform(platform(daemon.path()));
        QSignalSpy denied(&client, &PipeClient::accessDenied);
        client.connectToPipe();
        QTRY_VERIFY(denied.count() >= 1);
        // The refusal also leaves an error status, besides accessDenied.
        QVERIFY(client.status().startsWith(u"error: "_s));
    }

    // --- Who serves the pipe ----------------------------------------------------------

    void servingPeerOfARealSocket()
    {
        FakeDaemon daemon;
        QVERIFY(daemon.listen());
        QLocalSocket socket;
        socket.connectToServer(daemon.path());
        QVERIFY(socket.waitForConnected(settleMs));
        const PipeEndpoint::Peer peer = PipeEndpoint::servingPeer(socket.socketDescriptor());
        QVERIFY(peer.trusted); // served by this very process, so by this user
        QCOMPARE(peer.identity, u"uid %1"_s.arg(getuid()));

        // An invalid descriptor gives no identity and the peer is not accepted.
        const PipeEndpoint::Peer unknown = PipeEndpoint::servingPeer(-1);
        QVERIFY(!unknown.trusted);
        QVERIFY(unknown.identity.isEmpty());
    }

    void peerIsCheckedBeforeTheHandshake_data()
    {
        QTest::addColumn<bool>("platformCheck");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("status");

        // Rows without the platform check replace it with one returning the row's flag and
        // identity. A refusal's status names that identity, or "an unknown user" when it is empty.
        QTest::newRow("this user, by the platform's check")
                << true << true << QString() << u"connected — sending handshake"_s;
        QTest::newRow("the system")
                << false << true << u"uid 0"_s << u"connected — sending handshake"_s;
        QTest::newRow("another user")
                << false << false << u"uid 4242"_s
                << u"error: the daemon's pipe is served by another user (uid 4242), not by the system; nothing was sent to it"_s;
        QTest::newRow("nobody known")
                << false << false << QString()
                << u"error: the daemon's pipe is served by another user (an unknown user), not by the system; nothing was sent to it"_s;
    }

    void peerIsCheckedBeforeTheHandshake()
    {
        QFETCH(bool, platformCheck);
        QFETCH(bool, trusted);
        QFETCH(QString, identity);
        QFETCH(QString, status);

        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(daemon.listen());
        PipeClient::Platform platform = PipeClientFixture::platform(daemon.path());
        qintptr checkedDescriptor = -1;
        if (!platformCheck) {
            // Records the descriptor so the test can see the check was given a real, connected
            // socket.
            platform.servingPeer = [&](qintptr descriptor) {
                checkedDescriptor = descriptor;
                return PipeEndpoint::Peer { trusted, identity };
            };
        }
        client.setPlatform(platform);
        if (!trusted) {
            // A refused peer logs a warning naming it. ignoreMessage expects that warning, and the
            // test fails if it never comes.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"served by %1 "_s.arg(
                                         identity.isEmpty() ? u"an unknown user"_s : identity)));
        }
        QSignalSpy denied(&client, &PipeClient::accessDenied);
        client.connectToPipe();
        QTRY_COMPARE(daemon.connectionCount(), 1);
        QTRY_COMPARE(client.status(), status);
        if (!platformCheck)
            QVERIFY(checkedDescriptor >= 0);
        if (trusted) {
            // An accepted peer is sent the handshake, the daemon's first line.
            QTRY_COMPARE(daemon.lines().size(), 1);
        } else {
            QTest::qWait(PipeClient::reconnectDelayMs / 5); // anything sent would have arrived
            QCOMPARE(daemon.bytesReceived(), 0);
            QCOMPARE(client.status(), status); // the reason stays after the disconnection
            QCOMPARE(denied.count(), 0); // not the missing-group dialog: that advice would be wrong
        }
    }

    // --- Hostile values ---------------------------------------------------------------

    void counterArithmeticSaturates_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<double>("upSpeed");

        // Worked: a saturated difference is the largest qint64 spread over 1.5 s, so the expected
        // speed is that value divided by 1.5.
        const double saturated = double(std::numeric_limits<qint64>::max()) / 1.5;
        // INT64_MAX minus -5 would overflow, and 0 minus INT64_MIN likewise; both differences are
        // clamped instead of wrapping.
        QTest::newRow("INT64_MAX - -5")
                << QByteArray("-5") << QByteArray("9223372036854775807") << saturated;
        QTest::newRow("0 - INT64_MIN")
                << QByteArray("-9223372036854775808") << QByteArray("0") << saturated;
        // Readings far outside qint64 still give the saturated speed.
        QTest::newRow("beyond the range as a double")
                << QByteArray("-1e300") << QByteArray("1e300") << saturated;
        // 4000 - 1000 = 3000 bytes in 1.5 s, 2000 per second.
        QTest::newRow("ordinary") << QByteArray("1000") << QByteArray("4000") << 2000.0;
    }

    void counterArithmeticSaturates()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        PipeClient client;
        client.setPlatform(platformWithClock([this] { return m_now; }));
        const QByteArray state = R"("status":"connected","connected_since":"s","down":0,)";
        client.receiveBytes(statusLine(state + "\"up\":" + first));
        m_now += 1500;
        client.receiveBytes(statusLine(state + "\"up\":" + second));
        QTEST(client.upSpeed(), "upSpeed");
        QCOMPARE(client.downSpeed(), 0.0);
    }

    void displayTextsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<std::function<QString(const PipeClient &)>>("read");
        QTest::addColumn<QString>("prefix");

        using Read = std::function<QString(const PipeClient &)>;
        // A connected status report whose named member holds "%", replaced below by 1000 "w"s.
        const auto status = [](const QByteArray &member) {
            return "{\"type\":\"status\",\"status\":\"connected\",\"" + member + "\":\"%\"}";
        };
        QTest::newRow("username") << status("username") << Read(&PipeClient::username) << QString();
        QTest::newRow("tunnel error")
                << status("error") << Read(&PipeClient::errorText) << QString();
        QTest::newRow("endpoint") << status("endpoint") << Read(&PipeClient::endpoint) << QString();
        QTest::newRow("address") << status("ip") << Read(&PipeClient::vpnIp) << QString();
        QTest::newRow("transport")
                << status("transport") << Read(&PipeClient::transport) << QString();
        QTest::newRow("session start")
                << status("connected_since") << Read(&PipeClient::connectedSince) << QString();
        QTest::newRow("tunnel state") << QByteArray(R"({"type":"status","status":"%"})")
                                      << Read(&PipeClient::vpnState) << QString();
        QTest::newRow("kill switch") << QByteArray(R"({"type":"status","kill_switch_mode":"%"})")
                                     << Read(&PipeClient::killSwitchMode) << QString();
        // The pong version and the error text reach the status behind a prefix; only the text
        // after the prefix is bounded.
        QTest::newRow("daemon version") << QByteArray(R"({"type":"pong","version":"%"})")
                                        << Read(&PipeClient::status) << u"pong v"_s;
        QTest::newRow("daemon error") << QByteArray(R"({"type":"error","error":"%"})")
                                      << Read(&PipeClient::status) << u"error: "_s;
        QTest::newRow("update version")
                << QByteArray(R"({"type":"update_available","update_version":"%"})")
                << Read(&PipeClient::updateVersion) << QString();
    }

    void displayTextsAreBounded()
    {
        QFETCH(QByteArray, message);
        QFETCH(std::function<QString(const PipeClient &)>, read);
        QFETCH(QString, prefix);
        PipeClient client;
        const QByteArray longText(1000, 'w');
        client.receiveBytes(QByteArray(message).replace('%', longText) + "\n");
        // Each field keeps exactly maxDisplayLength of the 1000 characters.
        QCOMPARE(read(client), prefix + QString(JsonField::maxDisplayLength, u'w'));
    }

    // Once this froze the window for seconds and held on to 150 MB.
    void fourMegabyteUsernameIsCutBeforeItIsShown()
    {
        PipeClient client;
        SignalLog log(&client);
        // 100 bytes under maxLineBytes leaves room for the rest of the report, so the line is
        // delivered whole and only display bounding shortens the name.
        const QByteArray name(LineFramer::maxLineBytes - 100, 'n');
        client.receiveBytes(statusLine("\"status\":\"connected\",\"username\":\"" + name + "\""));
        QCOMPARE(client.username().size(), JsonField::maxDisplayLength);
        // The capacity check shows the stored name does not hold on to the large buffer it was cut
        // from.
        QCOMPARE(client.username().capacity(), JsonField::maxDisplayLength);
        QCOMPARE(client.vpnState(), u"connected"_s);
        // The long name is still announced, exactly once.
        QCOMPARE(log.count(u"usernameChanged"_s), 1);
    }

    // --- Under load ---------------------------------------------------------------------

    // A flood through the real socket into the statistics store, wired as start-up wires
    // it, then the daemon closes: every byte is counted once and no state is lost.
    void floodThroughTheSocketCountsEveryByteOnce()
    {
        QTemporaryDir folder;
        StatsStore store(folder.filePath(u"stats.db"_s));
        QVERIFY(store.isOpen());
        PipeClient client;
        feedStatistics(client, store);
        QStringList states;
        // Only changes of state are kept, so repeated reports of one state add nothing.
        connect(&client, &PipeClient::vpnStateChanged, this, [&] {
            if (states.isEmpty() || states.last() != client.vpnState())
                states.append(client.vpnState());
        });
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));

        QByteArray flood;
        qint64 up = 0;
        qint64 down = 0;
        for (int i = 0; i < 20000; ++i) {
            // Reports 0 to 2 are connecting, 9000 to 9003 reconnecting, the rest connected.
            // Counters grow from report 3, by 1000 to 1006 up and 5000 to 5012 down each time.
            const QByteArray state =
                    i < 3 ? "connecting" : (i >= 9000 && i < 9004 ? "reconnecting" : "connected");
            if (i >= 3) {
                up += 1000 + i % 7;
                down += 5000 + i % 13;
            }
            flood += statusLine(R"("authenticated":true,"username":"user@example.org","status":")" +
                                state + R"(","ip":"10.8.0.2","connected_since":"s","up":)" +
                                QByteArray::number(up) + R"(,"down":)" + QByteArray::number(down));
        }
        daemon.send(flood);
        // The close comes right after the flood: every line already sent must still be handled
        // before the final disconnected.
        daemon.dropConnection();
        // Five states: connecting, connected, reconnecting, connected again, then disconnected
        // from the close; the long timeout leaves room for 20000 reports.
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 5, 60000);
        QCOMPARE(states,
                 (QStringList { u"connecting"_s, u"connected"_s, u"reconnecting"_s, u"connected"_s,
                                u"disconnected"_s }));
        // The last up counter the client reports equals the sum of all increments.
        QCOMPARE(client.up(), double(up));

        store.refresh();
        // Week totals match the counters exactly: neither the reconnecting gap nor the close lost
        // or counted any byte twice.
        QCOMPARE(StatsStore::byteCount(store.weekUp()), up);
        QCOMPARE(StatsStore::byteCount(store.weekDown()), down);
    }
};

QTEST_GUILESS_MAIN(TestPipeClient)
#include "tst_pipeclient.moc"
