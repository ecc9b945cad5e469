// The real program against the real development daemon, each in its own process, with
// a private socket, program-data folder, home and runtime folder per test.

#include "livesession.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int startMs = LiveSession::startMs;
constexpr int stepMs = LiveSession::stepMs;

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsHandshakesAndPollsWhileConnected();
    void followsADroppedPipeWithAReconnection();
    void quitShutsTheDaemonDownOnlyWhenTheKillSwitchIsNever_data();
    void quitShutsTheDaemonDownOnlyWhenTheKillSwitchIsNever();

private:
    void startDaemon(const QStringList &scenario) { QVERIFY(m_session->startDaemon(scenario)); }
    void startProgram() { QVERIFY(m_session->startProgram()); }
    QString control(const QString &line) { return m_session->control(line); }
    QJsonObject daemonState() { return m_session->daemonState(); }
    int count(const char *name) { return m_session->count(name); }
    int commands(const char *name) { return m_session->commands(name); }

    std::unique_ptr<LiveSession> m_session;
};

void TestEndToEnd::init()
{
    m_session = std::make_unique<LiveSession>(QStringLiteral(TOVIVPN_PROGRAM),
                                              QStringLiteral(TOVIVPN_DEVDAEMON));
}

void TestEndToEnd::cleanup()
{
    m_session.reset();
}

void TestEndToEnd::connectsHandshakesAndPollsWhileConnected()
{
    startDaemon({ u"--signed-in"_s });
    startProgram();
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 1, startMs);
    QCOMPARE(count("handshakes_accepted"), 1);
    QCOMPARE(count("handshakes_refused"), 0);
    // The "ready" handler asks for status once; nothing polls while disconnected.
    QTRY_COMPARE_WITH_TIMEOUT(commands("status"), 1, stepMs);
    QTest::qWait(2000);
    QCOMPARE(commands("status"), 1);

    QCOMPARE(control(u"connect"_s), u"ok"_s);
    QTRY_COMPARE_WITH_TIMEOUT(daemonState().value("vpn_state"_L1).toString(), u"connected"_s,
                              stepMs);
    QTRY_VERIFY_WITH_TIMEOUT(commands("status") >= 3, stepMs);

    QCOMPARE(control(u"disconnect"_s), u"ok"_s);
    QTest::qWait(500); // the report reaches the program, which stops polling
    const int polls = commands("status");
    QTest::qWait(3500);
    QVERIFY2(commands("status") <= polls + 1, "the program kept polling while disconnected");
    QCOMPARE(count("connections"), 1);
    QCOMPARE(m_session->program().state(), QProcess::Running);
}

void TestEndToEnd::followsADroppedPipeWithAReconnection()
{
    startDaemon({ u"--signed-in"_s, u"--connected"_s });
    startProgram();
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 1, startMs);

    // The first attempt after the drop is refused; the program tries again and gets in.
    QCOMPARE(control(u"refuse-handshakes 1"_s), u"ok"_s);
    QCOMPARE(control(u"drop"_s), u"ok"_s);
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 2, stepMs);
    QCOMPARE(count("handshakes_refused"), 1);
    QCOMPARE(count("handshakes_accepted"), 2);
    QCOMPARE(count("connections"), 3);
    // Polling resumes on the new connection, as the tunnel is still up.
    const int polls = commands("status");
    QTRY_VERIFY_WITH_TIMEOUT(commands("status") >= polls + 2, stepMs);
}

void TestEndToEnd::quitShutsTheDaemonDownOnlyWhenTheKillSwitchIsNever_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("daemonStops");

    QTest::newRow("never") << u"never"_s << true;
    QTest::newRow("on_connect") << u"on_connect"_s << false;
    QTest::newRow("always") << u"always"_s << false;
}

void TestEndToEnd::quitShutsTheDaemonDownOnlyWhenTheKillSwitchIsNever()
{
    QFETCH(QString, mode);
    QFETCH(bool, daemonStops);
    startDaemon({ u"--connected"_s, u"--kill-switch"_s, mode });
    startProgram();
    // A poll proves the program has taken in a report, and with it the kill-switch mode.
    QTRY_VERIFY_WITH_TIMEOUT(commands("status") >= 2, startMs);

    m_session->program().terminate();
    QVERIFY(m_session->program().waitForFinished(stepMs));
    QCOMPARE(m_session->program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_session->program().exitCode(), 0);

    if (daemonStops) {
        QVERIFY(m_session->daemon().waitForFinished(stepMs));
        QCOMPARE(m_session->daemon().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_session->daemon().exitCode(), 0);
        QVERIFY(!QFile::exists(m_session->socketPath()));
        return;
    }
    QTest::qWait(500);
    QCOMPARE(m_session->daemon().state(), QProcess::Running);
    QCOMPARE(commands("shutdown"), 0);
    QCOMPARE(daemonState().value("sessions"_L1).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
