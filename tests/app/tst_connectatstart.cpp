// "Connect at start" end to end: the real program against the real development daemon, one
// scenario per condition the program meets at its start.

#include "livesession.h"

using namespace Qt::StringLiterals;

class TestConnectAtStart : public QObject
{
    Q_OBJECT

private slots:
    void connectsOncePerStart_data();
    void connectsOncePerStart();
};

void TestConnectAtStart::connectsOncePerStart_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("daemonOptions");
    QTest::addColumn<QString>("step"); // a scenario step once the program is settled
    QTest::addColumn<int>("connects"); // "connect" commands the daemon got in the end
    QTest::addColumn<QString>("vpnState");

    const QStringList signedIn { u"--signed-in"_s };
    QTest::newRow("off") << false << signedIn << QString() << 0 << u"disconnected"_s;
    QTest::newRow("signed in") << true << signedIn << QString() << 1 << u"connected"_s;
    QTest::newRow("signed out, then signed in")
            << true << QStringList() << u"sign-in"_s << 1 << u"connected"_s;
    QTest::newRow("already connected") << true << QStringList { u"--signed-in"_s, u"--connected"_s }
                                       << QString() << 0 << u"connected"_s;
    QTest::newRow("after a failure")
            << true << signedIn << u"fail server unreachable"_s << 1 << u"failed"_s;
    QTest::newRow("after a manual disconnect")
            << true << signedIn << u"disconnect"_s << 1 << u"disconnected"_s;
}

void TestConnectAtStart::connectsOncePerStart()
{
    QFETCH(bool, enabled);
    QFETCH(QStringList, daemonOptions);
    QFETCH(QString, step);
    QFETCH(int, connects);
    QFETCH(QString, vpnState);

    LiveSession session(QString::fromUtf8(TOVIVPN_PROGRAM), QString::fromUtf8(TOVIVPN_DEVDAEMON));
    session.writeSettings(enabled ? "[ui]\nconnectAtStart=true\n" : "[ui]\nconnectAtStart=false\n");
    QVERIFY(session.startDaemon(daemonOptions));
    QVERIFY(session.startProgram());
    QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") >= 1, LiveSession::startMs);
    // Settled: a tunnel the program asked for is up, and one it must not ask for stays down.
    const int connectsAtStart = step == "sign-in"_L1 ? 0 : connects;
    if (connectsAtStart > 0)
        QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), u"connected"_s, LiveSession::stepMs);
    QTest::qWait(1500);
    QCOMPARE(session.commands("connect"), connectsAtStart);

    if (!step.isEmpty()) {
        QCOMPARE(session.control(step), u"ok"_s);
        QTest::qWait(2500); // time enough for a retry that must not come
    }
    QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), vpnState, LiveSession::stepMs);
    QCOMPARE(session.commands("connect"), connects);
    QCOMPARE(session.program().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestConnectAtStart)
#include "tst_connectatstart.moc"
