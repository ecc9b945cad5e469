// `tovivpn --connect` and its kin, end to end: the real program as the running instance and
// as the command, against the real development daemon.

#include "app/commandline.h"
#include "livesession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Qt Test class whose private slots run as test functions; each slot ending in _data supplies rows
// that the slot of the same name, without the suffix, reads back with QFETCH.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void unfinishedAndUnknownRequestsChangeNothing();
    void hostileTextsReachTheTerminalEscaped_data();
    void hostileTextsReachTheTerminalEscaped();
    void statusFindsADaemonThatCameBackAtOnce();
};

namespace {

// Runs the program as a command while this process's event loop keeps turning, so that a
// stand-in instance served from here can answer it.
LiveSession::Run runServing(const LiveSession &session, const QStringList &arguments,
                            bool display = true, QByteArray *bytesOut = nullptr)
{
    // Removing QT_QPA_PLATFORM from the session's environment is how a row with display=false runs
    // the program without its platform setting.
    QProcessEnvironment environment = session.environment();
    if (!display)
        environment.remove(u"QT_QPA_PLATFORM"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard input is the null device, so the child never waits on input from this process.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromUtf8(TOVIVPN_PROGRAM), arguments);
    LiveSession::Run result;
    // Unlike a blocking wait, qWaitFor turns this process's event loop while it waits, so a
    // FakeInstance living here can accept and answer the child's connection; the whole wait is
    // bounded by startMs plus stepMs.
    if (!process.waitForStarted(LiveSession::startMs) ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                         LiveSession::startMs + LiveSession::stepMs)) {
        // On a failed start or a timeout the child is killed and reaped, and the Run goes back as
        // default-constructed for the caller's checks to reject.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash or kill yields -1, because QProcess's exit code means nothing after an abnormal
    // exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The raw bytes go to callers that must judge the exact encoding, since fromUtf8 below would
    // quietly replace invalid sequences.
    const QByteArray out = process.readAllStandardOutput();
    if (bytesOut)
        *bytesOut = out;
    result.out = QString::fromUtf8(out);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A stand-in for the running instance: answers every request with the given line.
class FakeInstance : public QObject
{
public:
    // Any leftover server of that name is removed first so listen can take the name; isListening
    // tells the caller whether it did.
    FakeInstance(const QString &name, QByteArray answer)
        : m_answer(std::move(answer))
    {
        QLocalServer::removeServer(name);
        m_server.listen(name);
        // Each pending connection gets its own readyRead handler whose context is the socket, so
        // the handler goes away with the socket.
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    // The reply waits for a full line: a request that arrives in pieces is ignored
                    // until its newline is in, then discarded unread before the fixed answer is
                    // written.
                    if (!socket->canReadLine())
                        return;
                    socket->readAll();
                    socket->write(m_answer + '\n');
                    socket->disconnectFromServer();
                });
            }
        });
    }
    bool isListening() const { return m_server.isListening(); }

private:
    QLocalServer m_server;
    // The reply without its newline; the readyRead handler appends one.
    QByteArray m_answer;
};

// What a terminal would act on, or what would make one line look like another.
QString unsafeCharacters(const QString &text)
{
    // Gives one "U+xxxx " entry per offending UTF-16 unit and an empty string when none is found;
    // an ESC (0x1b), for instance, adds "U+001b ".
    QString found;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        // Flags C0 controls other than newline, DEL and the C1 range, plus the Unicode line and
        // paragraph separators and the bidirectional embedding, override and isolate controls.
        if ((code < 0x20 && code != u'\n') || (code >= 0x7f && code < 0xa0) ||
            (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
            found += u"U+%1 "_s.arg(uint(code), 4, 16, QChar(u'0'));
    }
    return found;
}

bool isStrictUtf8(const QByteArray &bytes)
{
    // Decodes the whole buffer at once; hasError turns true after any invalid sequence, so false
    // means the bytes are not valid UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

void TestCommandLine::commands_data()
{
    QTest::addColumn<QStringList>("daemonOptions");
    // Each row sets up the daemon and program, runs one command line, then checks exit code,
    // output, standard error and the tunnel state.
    QTest::addColumn<bool>("running"); // the program runs before the command
    QTest::addColumn<QString>("control"); // a scenario step for the daemon first
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a pattern the output must match
    QTest::addColumn<QString>("err"); // text standard error must hold
    QTest::addColumn<QString>("vpnState"); // the daemon's tunnel afterwards
    QTest::addColumn<bool>("asAnotherUser");
    QTest::addColumn<bool>("display"); // a display server (here: a platform without one)

    const QStringList signedIn { u"--signed-in"_s };
    const QStringList up { u"--signed-in"_s, u"--connected"_s };
    const QStringList none;
    // A marker, not real options: commands() compares daemonOptions with it to decide whether to
    // start a daemon at all.
    const QStringList noDaemon { u"(no daemon)"_s };
    using CommandLine::Done, CommandLine::Failed, CommandLine::UsageError, CommandLine::NoInstance,
            CommandLine::DaemonUnreachable;

    QTest::newRow("connect and wait")
            << signedIn << true << QString() << QStringList { u"--connect"_s } << int(Done)
            << u"^connected\n$"_s << QString() << u"connected"_s << false << true;
    // The 4000 ms connect delay holds the daemon in "connecting", so --no-wait returns while that
    // state still stands.
    QTest::newRow("connect without waiting")
            << QStringList { u"--signed-in"_s, u"--connect-delay"_s, u"4000"_s } << true
            << QString() << QStringList { u"--connect"_s, u"--no-wait"_s } << int(Done)
            << u"^connecting\n$"_s << QString() << u"connecting"_s << false << true;
    QTest::newRow("connect starts the program")
            << signedIn << false << QString() << QStringList { u"--connect"_s } << int(Done)
            << u"^connected\n$"_s << QString() << u"connected"_s << false << true;
    QTest::newRow("connect while signed out")
            << none << true << QString() << QStringList { u"--connect"_s } << int(Failed) << u"^$"_s
            << u"not signed in"_s << u"disconnected"_s << false << true;
    // The control step makes the daemon fail after 2000 ms, inside the 5000 ms connect delay, so
    // the waiting command sees the failure rather than a success.
    QTest::newRow("connect fails")
            << QStringList { u"--signed-in"_s, u"--connect-delay"_s, u"5000"_s } << true
            << u"after 2000 fail no route to the node"_s << QStringList { u"--connect"_s }
            << int(Failed) << u"^$"_s << u"no route to the node"_s << u"failed"_s << false << true;
    // The err column is matched by containment, so this message can stop short of the socket path
    // it names.
    QTest::newRow("connect without a daemon")
            << noDaemon << true << QString() << QStringList { u"--connect"_s }
            << int(DaemonUnreachable) << u"^$"_s
            << u"the daemon cannot be reached: the daemon is not running (nothing listens at "_s
            << QString() << false << true;
    QTest::newRow("status as JSON")
            << up << true << QString() << QStringList { u"--status"_s, u"--json"_s } << int(Done)
            << u"^\\{.*\"state\":\"connected\".*\\}\n$"_s << QString() << u"connected"_s << false
            << true;
    // Only the first line and the Daemon line are pinned; (.+\n)* lets any number of lines fall in
    // between.
    QTest::newRow("status as text") << up << true << QString() << QStringList { u"--status"_s }
                                    << int(Done) << u"^State: +connected\n(.+\n)*Daemon: +ready"_s
                                    << QString() << u"connected"_s << false << true;
    QTest::newRow("disconnect") << up << true << QString() << QStringList { u"--disconnect"_s }
                                << int(Done) << u"^disconnected\n$"_s << QString()
                                << u"disconnected"_s << false << true;
    // An empty vpnState column means commands() checks no tunnel state afterwards.
    QTest::newRow("show") << none << true << QString() << QStringList { u"--show"_s } << int(Done)
                          << u"^$"_s << QString() << QString() << false << true;
    QTest::newRow("quit") << signedIn << true << QString() << QStringList { u"--quit"_s }
                          << int(Done) << u"^$"_s << QString() << QString() << false << true;
    // Without a program the commands that need no window ask the daemon themselves.
    QTest::newRow("status without a program")
            << none << false << QString() << QStringList { u"--status"_s } << int(Done)
            << u"^State: +disconnected\nSigned in: +no\n(.+\n)*Daemon: +ready"_s << QString()
            << u"disconnected"_s << false << false;
    QTest::newRow("status as JSON without a program")
            << up << false << QString() << QStringList { u"--status"_s, u"--json"_s } << int(Done)
            << u"^\\{.*\"state\":\"connected\".*\\}\n$"_s << QString() << u"connected"_s << false
            << false;
    QTest::newRow("disconnect without a program")
            << up << false << QString() << QStringList { u"--disconnect"_s } << int(Done)
            << u"^disconnected\n$"_s << QString() << u"disconnected"_s << false << false;
    QTest::newRow("connect without a program or display")
            << signedIn << false << QString() << QStringList { u"--connect"_s } << int(Done)
            << u"^connected\n$"_s << QString() << u"connected"_s << false << false;
    QTest::newRow("connect without a program or display, not waiting")
            << QStringList { u"--signed-in"_s, u"--connect-delay"_s, u"4000"_s } << false
            << QString() << QStringList { u"--connect"_s, u"--no-wait"_s } << int(Done)
            << u"^connecting\n$"_s << QString() << u"connecting"_s << false << false;
    QTest::newRow("connect without a display while signed out")
            << none << false << QString() << QStringList { u"--connect"_s } << int(Failed)
            << u"^$"_s << u"not signed in"_s << u"disconnected"_s << false << false;
    // The unreachable message must name a socket path ending in daemon.sock.
    QTest::newRow("status without a program or daemon")
            << noDaemon << false << QString() << QStringList { u"--status"_s }
            << int(DaemonUnreachable)
            << u"^Daemon: +cannot be reached: the daemon is not running \\(nothing listens at .*daemon.sock\\)\n$"_s
            << QString() << QString() << false << false;
    QTest::newRow("status as JSON without a program or daemon")
            << noDaemon << false << QString() << QStringList { u"--status"_s, u"--json"_s }
            << int(DaemonUnreachable) << u"^\\{.*\"daemon\":\"unreachable\".*\\}\n$"_s << QString()
            << QString() << false << false;
    QTest::newRow("disconnect without a program or daemon")
            << noDaemon << false << QString() << QStringList { u"--disconnect"_s }
            << int(DaemonUnreachable) << u"^$"_s << u"the daemon cannot be reached"_s << QString()
            << false << false;
    QTest::newRow("connect without a display or daemon")
            << noDaemon << false << QString() << QStringList { u"--connect"_s }
            << int(DaemonUnreachable) << u"^$"_s << u"the daemon cannot be reached"_s << QString()
            << false << false;
    // The shutdown control step stops the daemon after the program has seen it, so status reports
    // it unreachable while the program still runs.
    QTest::newRow("status with the daemon gone")
            << signedIn << true << u"shutdown"_s << QStringList { u"--status"_s }
            << int(DaemonUnreachable) << u"^Daemon: +cannot be reached: the daemon is not running"_s
            << QString() << QString() << false << true;
    // Another user reaches neither this user's program nor, here, the daemon's socket.
    QTest::newRow("disconnect from another user")
            << up << true << QString() << QStringList { u"--disconnect"_s }
            << int(DaemonUnreachable) << u"^$"_s << u"may not open the daemon's socket"_s
            << u"connected"_s << true << true;
    // Version and help run with no program started, so nothing but their own output is checked.
    QTest::newRow("version") << none << false << QString() << QStringList { u"--version"_s }
                             << int(Done) << u"^tovivpn \\d+\\.\\d+\\.\\d+\n$"_s << QString()
                             << QString() << false << true;
    QTest::newRow("help") << none << false << QString() << QStringList { u"--help"_s } << int(Done)
                          << u"--connect(.|\n)*--status(.|\n)*Exit status"_s << QString()
                          << QString() << false << true;
    // Usage errors run beside a live program; commands() then checks that the program is still
    // running.
    QTest::newRow("unknown option")
            << none << true << QString() << QStringList { u"--status"_s, u"--colour"_s }
            << int(UsageError) << u"^$"_s << u"colour"_s << QString() << false << true;
    QTest::newRow("two commands") << none << true << QString()
                                  << QStringList { u"--connect"_s, u"--disconnect"_s }
                                  << int(UsageError) << u"^$"_s << u"cannot be combined"_s
                                  << u"disconnected"_s << false << true;
    QTest::newRow("json without status")
            << none << true << QString() << QStringList { u"--json"_s } << int(UsageError)
            << u"^$"_s << u"--json"_s << QString() << false << true;
    QTest::newRow("stray argument")
            << none << true << QString() << QStringList { u"--status"_s, u"now"_s }
            << int(UsageError) << u"^$"_s << u"now"_s << QString() << false << true;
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
    QFETCH(bool, display);
    // Running as another user goes through setpriv, which needs root to switch ids, so such rows
    // are skipped otherwise.
    if (asAnotherUser && ::getuid() != 0)
        QSKIP("another user's command needs root to switch users");

    LiveSession session(QString::fromUtf8(TOVIVPN_PROGRAM), QString::fromUtf8(TOVIVPN_DEVDAEMON));
    // Compared with the marker list from commands_data, so only a row with that exact list runs
    // without a daemon.
    const bool withDaemon = daemonOptions != QStringList { u"(no daemon)"_s };
    if (withDaemon)
        QVERIFY(session.startDaemon(daemonOptions));
    if (running) {
        QVERIFY(session.startProgram());
        // Waits for the program's first status poll, so the command meets an instance that already
        // holds the daemon's state.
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
    // Without a program the --connected daemon is still waited on until its tunnel is up, so the
    // command sees "connected" and not "connecting".
    if (!running && daemonOptions.contains(u"--connected"_s))
        QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), u"connected"_s, LiveSession::stepMs);
    if (!control.isEmpty()) {
        QCOMPARE(session.control(control), u"ok"_s);
        // After shutdown the control channel gives an empty state reply, which marks the daemon as
        // gone before the command runs.
        if (control == "shutdown"_L1)
            QTRY_VERIFY_WITH_TIMEOUT(session.control(u"state"_s).isEmpty(), LiveSession::stepMs);
    }

    // Three ways to run: through setpriv as another user with no supplementary groups, through the
    // session normally, or through runServing without a display; row "connect without a program or
    // display" has display=false and so takes runServing.
    const LiveSession::Run run = asAnotherUser
            ? session.run(arguments, u"setpriv"_s,
                          { u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s })
            : display ? session.run(arguments)
                      : runServing(session, arguments, false);
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(u"exit %1, out: %2, err: %3"_s.arg(run.exitCode).arg(run.out, run.err)));
    // The out column is a regular expression searched anywhere in the output, so rows anchor with
    // ^ and $ where the whole output must match; err is plain containment, and an empty err column
    // asks for nothing.
    QVERIFY2(QRegularExpression(out).match(run.out).hasMatch(), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // The tunnel state is polled until it matches or stepMs runs out.
    if (!vpnState.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(session.vpnState(), vpnState, LiveSession::stepMs);

    // A successful JSON status must carry these fields: the text ones non-empty, the byte counters
    // and speeds as numbers, update_pending as a boolean.
    if (exitCode == CommandLine::Done && arguments.contains(u"--json"_s)) {
        const QJsonObject status = QJsonDocument::fromJson(run.out.toUtf8()).object();
        for (const char *key :
             { "tunnel_address", "transport", "node", "session_start", "daemon_version" })
            QVERIFY2(!status.value(QLatin1StringView(key)).toString().isEmpty(), key);
        for (const char *key : { "bytes_sent", "bytes_received", "speed_sent", "speed_received" })
            QVERIFY2(status.value(QLatin1StringView(key)).isDouble(), key);
        QVERIFY(status.value("update_pending"_L1).isBool());
    }
    // Afterwards --quit must have ended the program, and a program started before any other
    // command must still be running.
    if (arguments == QStringList { u"--quit"_s })
        QVERIFY(session.program().waitForFinished(LiveSession::stepMs));
    else if (running)
        QCOMPARE(session.program().state(), QProcess::Running);
    else if (!display)
        // Nothing started a window program that could not open its window.
        QCOMPARE(session.run({ u"--show"_s }).exitCode, int(CommandLine::NoInstance));
}

void TestCommandLine::unfinishedAndUnknownRequestsChangeNothing()
{
    LiveSession session(QString::fromUtf8(TOVIVPN_PROGRAM), QString::fromUtf8(TOVIVPN_DEVDAEMON));
    QVERIFY(session.startDaemon({ u"--signed-in"_s }));
    QVERIFY(session.startProgram());
    QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") >= 1, LiveSession::startMs);

    // This request has no trailing newline and the socket disconnects right after, so the instance
    // never receives a complete line.
    QLocalSocket leaving;
    leaving.connectToServer(session.instanceServer());
    QVERIFY(leaving.waitForConnected(1000));
    leaving.write(R"({"command":"connect","wait":false})");
    leaving.flush();
    leaving.disconnectFromServer();

    // A complete line naming an unknown command must be answered with result "usage".
    QLocalSocket unknown;
    unknown.connectToServer(session.instanceServer());
    QVERIFY(unknown.waitForConnected(1000));
    unknown.write("{\"command\":\"connect-all\"}\n");
    QTRY_VERIFY(unknown.canReadLine());
    QCOMPARE(QJsonDocument::fromJson(unknown.readLine()).object().value("result"_L1).toString(),
             u"usage"_s);

    // The pause gives any late action time to show before checking that no connect reached the
    // daemon and the program still runs.
    QTest::qWait(1000);
    QCOMPARE(session.commands("connect"), 0);
    QCOMPARE(session.vpnState(), u"disconnected"_s);
    QCOMPARE(session.program().state(), QProcess::Running);
}

// Texts from the daemon (through the running instance) that a terminal would act on are
// shown escaped, one field a line, whole; the JSON form is valid UTF-8.
void TestCommandLine::hostileTextsReachTheTerminalEscaped_data()
{
    // Each text is placed raw into the JSON answer, so its JSON escapes reach the program as the
    // characters in the decoded column.
    QTest::addColumn<QByteArray>("text"); // as it stands in the instance's JSON answer
    QTest::addColumn<QString>("shown"); // as the terminal must show it
    QTest::addColumn<QString>("decoded"); // as a JSON reader of --status --json must see it

    QTest::newRow("title and clipboard sequences")
            << QByteArray(R"(\u001b]0;owned\u0007\u001b]52;c;ZWNobyBoaQ==\u0007)")
            << uR"(\x1b]0;owned\x07\x1b]52;c;ZWNobyBoaQ==\x07)"_s
            << u"\x1b]0;owned\x07\x1b]52;c;ZWNobyBoaQ==\x07"_s;
    QTest::newRow("clear screen, C1 introducer")
            << QByteArray(R"(\u001b[2J\u009b2J)") << uR"(\x1b[2J\x9b2J)"_s << u"\x1b[2J\u009b2J"_s;
    // An unescaped newline here would start a second "State:" line in the text output.
    QTest::newRow("forged line") << QByteArray(R"(x\nState:           connected)")
                                 << uR"(x\x0aState:           connected)"_s
                                 << u"x\nState:           connected"_s;
    QTest::newRow("carriage return") << QByteArray(R"(x\rState: connected)")
                                     << uR"(x\x0dState: connected)"_s << u"x\rState: connected"_s;
    QTest::newRow("NUL") << QByteArray(R"(before\u0000after)") << uR"(before\x00after)"_s
                         << QString(u"before"_s + QChar(0) + u"after"_s);
    QTest::newRow("DEL and bell") << QByteArray(R"(a\u007fb\u0007)") << uR"(a\x7fb\x07)"_s
                                  << u"a\x7f"
                                     "b\x07"_s;
    QTest::newRow("reversed text")
            << QByteArray(R"(\u202egpj.exe)") << uR"(\u202egpj.exe)"_s << u"\u202egpj.exe"_s;
    // A lone high surrogate comes out as U+FFFD in both the terminal and JSON forms, while the
    // valid pair in the next row decodes to one character.
    QTest::newRow("lone surrogate")
            << QByteArray(R"(lone\ud800x)") << u"lone\ufffdx"_s << u"lone\ufffdx"_s;
    QTest::newRow("a pair stays") << QByteArray(R"(\ud83d\ude00 ok)") << u"\U0001F600 ok"_s
                                  << u"\U0001F600 ok"_s;
}

void TestCommandLine::hostileTextsReachTheTerminalEscaped()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QFETCH(QString, decoded);
    LiveSession session(QString::fromUtf8(TOVIVPN_PROGRAM), QString::fromUtf8(TOVIVPN_DEVDAEMON));

    // The daemon's texts as the instance passes them on: the account, the tunnel's error,
    // the transport, and a failure's reason.
    const QByteArray status = R"({"result":"done","status":{"state":"failed","error":")" + text +
            R"(","transport":")" + text + R"(","signed_in":true,"username":")" + text +
            R"(","kill_switch":"never","daemon":"ready","daemon_version":"1.0"}})";
    {
        FakeInstance instance(session.instanceServer(), status);
        QVERIFY(instance.isListening());
        const LiveSession::Run run = runServing(session, { u"--status"_s });
        QCOMPARE(run.exitCode, int(CommandLine::Done));
        // No character that unsafeCharacters reports may reach standard output.
        QVERIFY2(unsafeCharacters(run.out).isEmpty(), qPrintable(unsafeCharacters(run.out)));
        // The output ends with a newline, so the split leaves a final empty element, hence the
        // trailing QString() in expected; a field broken across lines would change the count.
        const QStringList lines = run.out.split(u'\n');
        const QStringList expected = {
            u"State:           failed"_s,
            u"Error:           "_s + shown,
            u"Transport:       "_s + shown,
            u"Signed in:       yes ("_s + shown + u")"_s,
            u"Kill switch:     never"_s,
            u"Daemon:          ready, version 1.0"_s,
            QString(),
        };
        QCOMPARE(lines, expected);

        QByteArray bytes;
        const LiveSession::Run json =
                runServing(session, { u"--status"_s, u"--json"_s }, true, &bytes);
        QCOMPARE(json.exitCode, int(CommandLine::Done));
        // The raw bytes are checked, not the decoded text, because decoding would already have
        // replaced any invalid sequence.
        QVERIFY(isStrictUtf8(bytes));
        // A lone surrogate's escape is valid JSON syntax that strict readers still refuse.
        QVERIFY2(!QRegularExpression(uR"(\\ud[89ab][0-9a-f]{2}(?!\\ud[c-f]))"_s,
                                     QRegularExpression::CaseInsensitiveOption)
                          .match(json.out)
                          .hasMatch(),
                 qPrintable(json.out));
        // jq serves as a strict reader; with -e it exits non-zero when the input fails to parse or
        // the result is null or false.
        const QString jq = QStandardPaths::findExecutable(u"jq"_s);
        QVERIFY2(!jq.isEmpty(), "jq is missing (tools/setup-debian.sh installs it)");
        QProcess strict;
        strict.start(jq, { u"-e"_s, u".username"_s });
        strict.write(bytes);
        strict.closeWriteChannel();
        QVERIFY(strict.waitForFinished(LiveSession::stepMs));
        QCOMPARE(strict.exitCode(), 0);
        // Qt's reader must give back the original characters; the lone surrogate row, for
        // instance, must come back as "lone" U+FFFD "x".
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value("username"_L1).toString(), decoded);
    }
    {
        // A failed connect's reason goes to standard error, escaped like the status fields and
        // prefixed with the program name, and nothing goes to standard output.
        FakeInstance instance(session.instanceServer(),
                              R"({"result":"failed","reason":")" + text + R"("})");
        const LiveSession::Run run = runServing(session, { u"--connect"_s });
        QCOMPARE(run.exitCode, int(CommandLine::Failed));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u"tovivpn: "_s + shown + u"\n"_s);
    }
}

// The daemon goes away while the program runs and comes back after the program's quick
// retries are spent: --status tells the first plainly, and finds the daemon back at once
// rather than repeating the error until the program's next attempt.
void TestCommandLine::statusFindsADaemonThatCameBackAtOnce()
{
    LiveSession session(QString::fromUtf8(TOVIVPN_PROGRAM), QString::fromUtf8(TOVIVPN_DEVDAEMON));
    QVERIFY(session.startDaemon({ u"--signed-in"_s }));
    QVERIFY(session.startProgram());
    // Waits for the program's first status poll, so it is known to have reached the daemon before
    // that daemon is taken away.
    QTRY_VERIFY_WITH_TIMEOUT(session.commands("status") >= 1, LiveSession::startMs);
    QCOMPARE(session.run({ u"--status"_s }).exitCode, int(CommandLine::Done));

    QCOMPARE(session.control(u"shutdown"_s), u"ok"_s);
    // An empty state reply shows that the daemon has stopped.
    QTRY_VERIFY_WITH_TIMEOUT(session.control(u"state"_s).isEmpty(), LiveSession::stepMs);
    const LiveSession::Run gone = session.run({ u"--status"_s });
    QCOMPARE(gone.exitCode, int(CommandLine::DaemonUnreachable));
    QVERIFY2(
            gone.out.startsWith(u"Daemon:          cannot be reached: the daemon is not running"_s),
            qPrintable(gone.out));

    // Ten quick retries take five seconds; then the pause doubles from one second, so the
    // program's own attempts fall near 5.5, 6.5, 8.5, 12.5 and 20.5 seconds.
    QTest::qWait(13500);
    // 13.5 s after shutdown falls after the attempt near 12.5 s and about 7 s before the one near
    // 20.5 s, so the program's own retry cannot be what finds the restarted daemon.
    QVERIFY(session.startDaemon({ u"--signed-in"_s }));
    const LiveSession::Run back = session.run({ u"--status"_s });
    QVERIFY2(back.exitCode == CommandLine::Done, qPrintable(back.out + back.err));
    QVERIFY2(back.out.contains(u"Daemon:          ready"_s), qPrintable(back.out));
    // Exactly one accepted handshake on the new daemon: the reconnect that --status prompted, with
    // none from a scheduled retry.
    QCOMPARE(session.count("handshakes_accepted"), 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so this test process itself needs no
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
