// The real program against the real development daemon, each in its own process, with
// a private socket, program-data folder, home and runtime folder per test.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// startMs bounds the waits for a process to start and first answer; stepMs bounds every later
// wait, including each read in control().
constexpr int startMs = 20000;
constexpr int stepMs = 10000;

} // namespace

// Each test starts the development daemon with a scenario of flags, then the real program, then
// drives the daemon and reads its counters through the daemon's line-based control socket.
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
    void historyCountsEachByteOnceAcrossARestart();

private:
    void startDaemon(const QStringList &scenario);
    void startProgram();
    // Sends one line and returns the one-line answer, trimmed; an empty string means the control
    // socket did not accept within a second, which startDaemon treats as not ready yet.
    QString control(const QString &line);
    // An empty or non-JSON answer parses to an empty object, so count() and commands() then read
    // 0.
    QJsonObject daemonState()
    {
        return QJsonDocument::fromJson(control(u"state"_s).toUtf8()).object();
    }
    int count(const char *name)
    {
        return daemonState().value("counts"_L1)[QLatin1StringView(name)].toInt();
    }
    int commands(const char *name)
    {
        return daemonState().value("commands"_L1)[QLatin1StringView(name)].toInt();
    }
    static void stop(QProcess &process);
    // The "down" counter of every "connected" report the daemon sent, by client.
    QMap<int, QList<qint64>> reportedDown() const;

    // Held by pointer so cleanup() can delete the folder with reset() and init() can make a fresh
    // one for each test.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The daemon's client socket; its control socket is this path with ".control" appended.
    QString m_socket;
    QProcess m_daemon;
    QProcess m_program;
};

void TestEndToEnd::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_socket = m_folder->filePath(u"daemon.sock"_s);
    // Each folder is handed to the program as its home or as one of its XDG folders in
    // startProgram().
    for (const char *folder : { "home", "config", "data", "cache", "runtime" })
        QVERIFY(QDir(m_folder->path()).mkpath(QLatin1StringView(folder)));
    // Runtime folder made owner-only, as the XDG base-directory rules expect of XDG_RUNTIME_DIR.
    QFile::setPermissions(m_folder->filePath(u"runtime"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Standard error goes to files that cleanup() prints on failure and reportedDown() parses.
    m_daemon.setStandardErrorFile(m_folder->filePath(u"daemon.log"_s));
    m_program.setStandardErrorFile(m_folder->filePath(u"program.log"_s));
}

void TestEndToEnd::cleanup()
{
    stop(m_program);
    stop(m_daemon);
    // Only on failure are the last 6000 bytes of each log shown, to keep passing runs quiet.
    if (QTest::currentTestFailed()) {
        for (const char *log : { "daemon.log", "program.log" }) {
            QFile file(m_folder->filePath(QLatin1StringView(log)));
            if (file.open(QIODevice::ReadOnly))
                qInfo().noquote() << "---" << log << "---\n" << file.readAll().right(6000);
        }
    }
    // Deleting the QTemporaryDir removes the socket, logs, databases and folders with it.
    m_folder.reset();
}

void TestEndToEnd::stop(QProcess &process)
{
    // Nothing to do for a process that never started or has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    // terminate() asks politely first; kill() only if the process is still there after 5 seconds.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void TestEndToEnd::startDaemon(const QStringList &scenario)
{
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    // TOVIVPN_DEVDAEMON is the daemon's path; the scenario flags follow the fixed socket,
    // program-data and verbose arguments.
    m_daemon.start(QString::fromUtf8(TOVIVPN_DEVDAEMON),
                   QStringList { u"--socket"_s, m_socket, u"--program-data"_s,
                                 m_folder->filePath(u"programdata"_s), u"--verbose"_s } +
                           scenario);
    QVERIFY(m_daemon.waitForStarted(startMs));
    // The daemon counts as started only once its control socket answers, retried until startMs
    // runs out.
    QTRY_VERIFY_WITH_TIMEOUT(!control(u"state"_s).isEmpty(), startMs);
}

void TestEndToEnd::startProgram()
{
    // Starts from the system environment so PATH and the like stay, then removes or redirects
    // everything tied to the session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the real session is touched: no display, bus, home or runtime folder.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QLatin1StringView(name));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"TOVIVPN_SOCKET"_s, m_socket);
    // The same program-data folder the daemon was given, so both sides share it.
    environment.insert(u"PROGRAMDATA"_s, m_folder->filePath(u"programdata"_s));
    environment.insert(u"HOME"_s, m_folder->filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_folder->filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_folder->filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, m_folder->filePath(u"cache"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_folder->filePath(u"runtime"_s));
    m_program.setProcessEnvironment(environment);
    m_program.setStandardInputFile(QProcess::nullDevice());
    m_program.setStandardOutputFile(QProcess::nullDevice());
    // The offscreen platform set above lets the program run without a display.
    m_program.start(QString::fromUtf8(TOVIVPN_PROGRAM), { u"--minimized"_s });
    QVERIFY(m_program.waitForStarted(startMs));
}

QString TestEndToEnd::control(const QString &line)
{
    QLocalSocket socket;
    socket.connectToServer(m_socket + u".control"_s);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write(line.toUtf8() + '\n');
    QByteArray answer;
    // Reads until a newline has arrived or nothing comes for stepMs.
    while (!answer.contains('\n') && socket.waitForReadyRead(stepMs))
        answer += socket.readAll();
    return QString::fromUtf8(answer).trimmed();
}

void TestEndToEnd::connectsHandshakesAndPollsWhileConnected()
{
    startDaemon({ u"--signed-in"_s });
    startProgram();
    // A sent "ready" marks the end of a handshake the daemon accepted.
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 1, startMs);
    QCOMPARE(count("handshakes_accepted"), 1);
    QCOMPARE(count("handshakes_refused"), 0);
    // The "ready" handler asks for status once; nothing polls while disconnected.
    QTRY_COMPARE_WITH_TIMEOUT(commands("status"), 1, stepMs);
    // Two quiet seconds with the count unchanged show there is no polling while disconnected.
    QTest::qWait(2000);
    QCOMPARE(commands("status"), 1);

    QCOMPARE(control(u"connect"_s), u"ok"_s);
    QTRY_COMPARE_WITH_TIMEOUT(daemonState().value("vpn_state"_L1).toString(), u"connected"_s,
                              stepMs);
    // At least 3: the one request after "ready" plus at least two polls while connected.
    QTRY_VERIFY_WITH_TIMEOUT(commands("status") >= 3, stepMs);

    QCOMPARE(control(u"disconnect"_s), u"ok"_s);
    QTest::qWait(500); // the report reaches the program, which stops polling
    const int polls = commands("status");
    QTest::qWait(3500);
    // One extra poll is allowed, as one may already be under way when the disconnect report
    // arrives.
    QVERIFY2(commands("status") <= polls + 1, "the program kept polling while disconnected");
    // A single connection means the program never reconnected during the test.
    QCOMPARE(count("connections"), 1);
    QCOMPARE(m_program.state(), QProcess::Running);
}

void TestEndToEnd::followsADroppedPipeWithAReconnection()
{
    startDaemon({ u"--signed-in"_s, u"--connected"_s });
    startProgram();
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 1, startMs);

    // The first attempt after the drop is refused; the program tries again and gets in.
    QCOMPARE(control(u"refuse-handshakes 1"_s), u"ok"_s);
    QCOMPARE(control(u"drop"_s), u"ok"_s);
    // A second "ready" means the program got back in after the refused attempt.
    QTRY_COMPARE_WITH_TIMEOUT(count("ready_sent"), 2, stepMs);
    QCOMPARE(count("handshakes_refused"), 1);
    QCOMPARE(count("handshakes_accepted"), 2);
    // Three connections: the first, the refused retry and the accepted one.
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
    // No --signed-in here; only the tunnel and the kill-switch mode from the row matter.
    startDaemon({ u"--connected"_s, u"--kill-switch"_s, mode });
    startProgram();
    // A poll proves the program has taken in a report, and with it the kill-switch mode.
    QTRY_VERIFY_WITH_TIMEOUT(commands("status") >= 2, startMs);

    // terminate() takes the program's normal quit path, which must end with exit code 0.
    m_program.terminate();
    QVERIFY(m_program.waitForFinished(stepMs));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);

    if (daemonStops) {
        QVERIFY(m_daemon.waitForFinished(stepMs));
        QCOMPARE(m_daemon.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_daemon.exitCode(), 0);
        // Stopping on its own, the daemon also removes its socket file.
        QVERIFY(!QFile::exists(m_socket));
        return;
    }
    // Half a second gives a wrongly sent shutdown time to reach the daemon before the checks.
    QTest::qWait(500);
    QCOMPARE(m_daemon.state(), QProcess::Running);
    QCOMPARE(commands("shutdown"), 0);
    // No sessions left means the program's session ended when it quit, while the daemon stayed.
    QCOMPARE(daemonState().value("sessions"_L1).toInt(), 0);
}

// A missing log gives an empty map; clients are keyed by the number in the log line, and "down" is
// read as a double since JSON numbers are doubles.
QMap<int, QList<qint64>> TestEndToEnd::reportedDown() const
{
    QMap<int, QList<qint64>> reported;
    QFile log(m_folder->filePath(u"daemon.log"_s));
    if (!log.open(QIODevice::ReadOnly))
        return reported;
    // Static, so it is compiled once; capture 1 is the client number, capture 2 the status JSON
    // sent to it.
    static const QRegularExpression sent(uR"(client (\d+) <- (\{.*"type":"status".*\}))"_s);
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = sent.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const QJsonObject report = QJsonDocument::fromJson(match.captured(2).toUtf8()).object();
        if (report.value("status"_L1).toString() == "connected"_L1)
            reported[match.captured(1).toInt()].append(qint64(report.value("down"_L1).toDouble()));
    }
    return reported;
}

// The program quits and starts again while the tunnel stays up (a kill switch that is on
// keeps the daemon): the history must count each byte once.
void TestEndToEnd::historyCountsEachByteOnceAcrossARestart()
{
    startDaemon({ u"--signed-in"_s, u"--connected"_s, u"--kill-switch"_s, u"always"_s });
    startProgram();
    // One client with at least three connected reports means the first program has been receiving
    // and recording traffic.
    QTRY_VERIFY_WITH_TIMEOUT(reportedDown().size() == 1 && reportedDown().first().size() >= 3,
                             startMs);
    stop(m_program);
    QTest::qWait(2000); // traffic goes on while no interface runs

    startProgram();
    // A second client key appears only for the restarted program's connection.
    QTRY_VERIFY_WITH_TIMEOUT(reportedDown().size() == 2 && reportedDown().last().size() >= 3,
                             startMs);
    stop(m_program);
    // Every counter the second program was sent; the recorded total must be one of them.
    const QList<qint64> toSecond = reportedDown().last();

    qint64 recorded = -1;
    QList<QVariantList> sessions;
    {
        // A named connection leaves the default one alone; the braces destroy db and query before
        // removeDatabase(), which expects the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        // stats.db lives under the XDG_DATA_HOME given to the program.
        db.setDatabaseName(m_folder->filePath(u"data/Tovi/ToviVPN/stats.db"_s));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT TOTAL(down) FROM days"_s) && query.next());
        recorded = qint64(query.value(0).toDouble());
        // The second column is 1 for a session that is still open.
        QVERIFY(query.exec(u"SELECT down, ended_at IS NULL FROM sessions"_s));
        while (query.next())
            sessions.append({ query.value(0).toLongLong(), query.value(1).toBool() });
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);

    // Exactly the daemon's counter as of a report the second program handled: nothing
    // twice, and the bytes of the gap are in. One tunnel, one session row, still open.
    QVERIFY2(toSecond.contains(recorded), qPrintable(QString::number(recorded)));
    // Not below the first counter the second program saw, so the gap while no program ran is
    // included.
    QVERIFY(recorded >= toSecond.constFirst());
    QCOMPARE(sessions, (QList<QVariantList> { { recorded, true } }));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
