// `tovivpn --connect` and its kin, end to end: the real program as the running instance and
// as the command, against the real development daemon.

#include "app/commandline.h"
#include "livesession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void unfinishedAndUnknownRequestsChangeNothing();
};

void TestCommandLine::commands_data()
{
    QTest::addColumn<QStringList>("daemonOptions");
    QTest::addColumn<bool>("running"); // the program runs before the command
    QTest::addColumn<QString>("control"); // a scenario step for the daemon first
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a pattern the output must match
    QTest::addColumn<QString>("err"); // text standard error must hold
    QTest::addColumn<QString>("vpnState"); // the daemon's tunnel afterwards
    QTest::addColumn<bool>("asAnotherUser");

    const QStringList signedIn { u"--signed-in"_s };
    const QStringList up { u"--signed-in"_s, u"--connected"_s };
    const QStringList none;
    const QStringList noDaemon { u"(no daemon)"_s };
    using CommandLine::Done, CommandLine::Failed, CommandLine::UsageError, CommandLine::NoInstance;

    QTest::newRow("connect and wait")
            << signedIn << true << QString() << QStringList { u"--connect"_s } << int(Done)
            << u"^connected\n$"_s << QString() << u"connected"_s << false;
    QTest::newRow("connect without waiting")
            << QStringList { u"--signed-in"_s, u"--connect-delay"_s, u"4000"_s } << true
            << QString() << QStringList { u"--connect"_s, u"--no-wait"_s } << int(Done)
            << u"^connecting\n$"_s << QString() << u"connecting"_s << false;
    QTest::newRow("connect starts the program")
            << signedIn << false << QString() << QStringList { u"--connect"_s } << int(Done)
            << u"^connected\n$"_s << QString() << u"connected"_s << false;
    QTest::newRow("connect while signed out")
            << none << true << QString() << QStringList { u"--connect"_s } << int(Failed) << u"^$"_s
            << u"not signed in"_s << u"disconnected"_s << false;
    QTest::newRow("connect fails")
            << QStringList { u"--signed-in"_s, u"--connect-delay"_s, u"5000"_s } << true
            << u"after 2000 fail no route to the node"_s << QStringList { u"--connect"_s }
            << int(Failed) << u"^$"_s << u"no route to the node"_s << u"failed"_s << false;
    QTest::newRow("connect without a daemon")
            << noDaemon << true << QString() << QStringList { u"--connect"_s } << int(Failed)
            << u"^$"_s << u"the daemon is not available"_s << QString() << false;
    QTest::newRow("status as JSON")
            << up << true << QString() << QStringList { u"--status"_s, u"--json"_s } << int(Done)
            << u"^\\{.*\"state\":\"connected\".*\\}\n$"_s << QString() << u"connected"_s << false;
    QTest::newRow("status as text") << up << true << QString() << QStringList { u"--status"_s }
                                    << int(Done) << u"^State: +connected\n(.+\n)*Daemon: +ready"_s
                                    << QString() << u"connected"_s << false;
    QTest::newRow("disconnect") << up << true << QString() << QStringList { u"--disconnect"_s }
                                << int(Done) << u"^disconnected\n$"_s << QString()
                                << u"disconnected"_s << false;
    QTest::newRow("show") << none << true << QString() << QStringList { u"--show"_s } << int(Done)
                          << u"^$"_s << QString() << QString() << false;
    QTest::newRow("quit") << signedIn << true << QString() << QStringList { u"--quit"_s }
                          << int(Done) << u"^$"_s << QString() << QString() << false;
    QTest::newRow("status without a program")
            << none << false << QString() << QStringList { u"--status"_s } << int(NoInstance)
            << u"^$"_s << u"no instance is running"_s << QString() << false;
    QTest::newRow("disconnect without a program")
            << up << false << QString() << QStringList { u"--disconnect"_s } << int(NoInstance)
            << u"^$"_s << u"no instance is running"_s << u"connected"_s << false;
    QTest::newRow("disconnect from another user")
            << up << true << QString() << QStringList { u"--disconnect"_s } << int(NoInstance)
            << u"^$"_s << QString() << u"connected"_s << true;
    QTest::newRow("version") << none << false << QString() << QStringList { u"--version"_s }
                             << int(Done) << u"^tovivpn \\d+\\.\\d+\\.\\d+\n$"_s << QString()
                             << QString() << false;
    QTest::newRow("help") << none << false << QString() << QStringList { u"--help"_s } << int(Done)
                          << u"--connect(.|\n)*--status(.|\n)*Exit status"_s << QString()
                          << QString() << false;
    QTest::newRow("unknown option")
            << none << true << QString() << QStringList { u"--status"_s, u"--colour"_s }
            << int(UsageError) << u"^$"_s << u"colour"_s << QString() << false;
    QTest::newRow("two commands") << none << true << QString()
                                  << QStringList { u"--connect"_s, u"--disconnect"_s }
                                  << int(UsageError) << u"^$"_s << u"cannot be combined"_s
                                  << u"disconnected"_s << false;
    QTest::newRow("json without status")
            << none << true << QString() << QStringList { u"--json"_s } << int(UsageError)
            << u"^$"_s << u"--json"_s << QString() << false;
    QTest::newRow("stray argument")
            << none << true << QString() << QStringList { u"--status"_s, u"now"_s }
            << int(UsageError) << u"^$"_s << u"now"_s << QString() << false;
}

void TestCommandLine::commands()
{
    QFETCH(QStringList, daemonOptions);
    QFETCH(bool, running);
    QFETCH(QString, control);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, vpnState);
    QFETCH(bool, asAnotherUser);
    if (asAnotherUser && ::getuid() != 0)
        QSKIP("another user's command needs root to switch users");

    LiveSession session(QStringLiteral(TOVIVPN_PROGRAM), QStringLiteral(TOVIVPN_DEVDAEMON));
    const bool withDaemon = daemonOptions != QStringList { u"(no daemon)"_s };
    if (withDaemon)
        QVERIFY(session.startDaemon(daemonOptions));
    if (running) {
        QVERIFY(session.startProgram());
        if (withDaemon)
            QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") >= 1, LiveSession::startMs);
        if (daemonOptions.contains(u"--connected"_s)) {
            // A tunnel that starts up is "connecting" for a moment; one poll after it is up
            // brings the program the "connected" report.
            QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), u"connected"_s, LiveSession::stepMs);
            const int polls = session.commands("status");
            QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") > polls, LiveSession::stepMs);
        }
        QTest::qWait(300); // the last report reaches the program
    }
    if (!control.isEmpty())
        QCOMPARE(session.control(control), u"ok"_s);

    const LiveSession::Run run = asAnotherUser
            ? session.run(arguments, u"setpriv"_s,
                          { u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s })
            : session.run(arguments);
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(u"exit %1, out: %2, err: %3"_s.arg(run.exitCode).arg(run.out, run.err)));
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    if (!vpnState.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), vpnState, LiveSession::stepMs);

    if (exitCode == CommandLine::Done && arguments.contains(u"--json"_s)) {
        const QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        for (const char *key :
             { "tunnel_address", "transport", "node", "session_start", "daemon_version" })
            QVERIFY2(!status.value(QLatin1StringView(key)).toString().isEmpty(), key);
        for (const char *key : { "bytes_sent", "bytes_received", "speed_sent", "speed_received" })
            QVERIFY2(status.value(QLatin1StringView(key)).isDouble(), key);
        QVERIFY(status.value("update_pending"_L1).isBool());
    }
    if (arguments == QStringList { u"--quit"_s })
        QVERIFY(session.program().waitForFinished(LiveSession::stepMs));
    else if (running)
        QCOMPARE(session.program().state(), QProcess::Running);
}

void TestCommandLine::unfinishedAndUnknownRequestsChangeNothing()
{
    LiveSession session(QStringLiteral(TOVIVPN_PROGRAM), QStringLiteral(TOVIVPN_DEVDAEMON));
    QVERIFY(session.startDaemon({ u"--signed-in"_s }));
    QVERIFY(session.startProgram());
    QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") >= 1, LiveSession::startMs);

    QLocalSocket leaving;
    leaving.connectToServer(session.instanceServer());
    QVERIFY(leaving.waitForConnected(1000));
    leaving.write(R"({"command":"connect","wait":false})");
    leaving.flush();
    leaving.disconnectFromServer();

    QLocalSocket unknown;
    unknown.connectToServer(session.instanceServer());
    QVERIFY(unknown.waitForConnected(1000));
    unknown.write("{\"command\":\"connect-all\"}\n");
    QTRY_VERIFY(unknown.canReadLine());
    QCOMPARE(QJsonDocument::fromJson(unknown.readLine()).object().value("result"_L1).toString(),
             u"usage"_s);

    QTest::qWait(1000);
    QCOMPARE(session.commands("connect"), 0);
    QCOMPARE(session.vpnState(), u"disconnected"_s);
    QCOMPARE(session.program().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
