// The real program recording a live tunnel of the development daemon, quit and started
// again while the tunnel stays up: the history must count each byte once.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Milliseconds allowed for starting either process, for the reports to arrive and for a normal
// quit.
constexpr int startMs = 20000;
}

// The daemon and the program are QProcess members so cleanup can stop them even after a failed
// check.
class StatsRestartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countsEachByteOnceAcrossARestart();

private:
    void startProgram();
    void stopProgram();
    // The "down" counter of every status report the daemon sent, by client.
    QMap<int, QList<qint64>> reportedDown() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_daemon;
    QProcess m_program;
};

void StatsRestartTest::init()
{
    // A fresh folder tree per test, so no history or socket is left from an earlier run.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    for (const char *folder : { "home", "config", "data", "cache", "runtime", "programdata" })
        QVERIFY(QDir(m_folder->path()).mkpath(QLatin1StringView(folder)));
    // The runtime folder is made owner-only, since Qt warns about a runtime directory that others
    // can reach.
    QFile::setPermissions(m_folder->filePath(u"runtime"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void StatsRestartTest::cleanup()
{
    // The program stops first, then the daemon, then the folder is removed, so no process is still
    // writing into it when it goes.
    stopProgram();
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
    m_folder.reset();
}

void StatsRestartTest::startProgram()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display or session bus the program cannot reach the desktop; the offscreen
    // platform lets it run headless.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" })
        environment.remove(QLatin1StringView(name));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The socket and every home, config, data, cache and runtime path point into the test folder,
    // so the program talks only to the test daemon and writes its history under data.
    environment.insert(u"TOVIVPN_SOCKET"_s, m_folder->filePath(u"daemon.sock"_s));
    environment.insert(u"PROGRAMDATA"_s, m_folder->filePath(u"programdata"_s));
    environment.insert(u"HOME"_s, m_folder->filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_folder->filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_folder->filePath(u"data"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, m_folder->filePath(u"cache"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_folder->filePath(u"runtime"_s));
    m_program.setProcessEnvironment(environment);
    m_program.setStandardInputFile(QProcess::nullDevice());
    m_program.setStandardOutputFile(QProcess::nullDevice());
    m_program.setStandardErrorFile(QProcess::nullDevice());
    m_program.start(QStringLiteral(TOVIVPN_PROGRAM), { u"--minimized"_s });
    QVERIFY(m_program.waitForStarted(startMs));
}

// As at log-out: the program quits the normal way.
void StatsRestartTest::stopProgram()
{
    // Returns at once when no program runs, so cleanup may call it after the test already has.
    if (m_program.state() == QProcess::NotRunning)
        return;
    // terminate asks for a normal quit, so the program gets to write its history; kill is only the
    // fallback after startMs.
    m_program.terminate();
    if (!m_program.waitForFinished(startMs))
        m_program.kill();
    m_program.waitForFinished(5000);
}

// Reads the daemon's stderr log for lines of the form client N <- {json} carrying a status
// message, keeps those whose status is connected and groups their down counters by client number,
// in log order; a missing log gives an empty map.
QMap<int, QList<qint64>> StatsRestartTest::reportedDown() const
{
    QMap<int, QList<qint64>> reported;
    QFile log(m_folder->filePath(u"daemon.log"_s));
    if (!log.open(QIODevice::ReadOnly))
        return reported;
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

void StatsRestartTest::countsEachByteOnceAcrossARestart()
{
    // A kill switch that is on keeps the daemon and its tunnel when the program quits.
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    // The daemon's stderr is the log that reportedDown reads.
    m_daemon.setStandardErrorFile(m_folder->filePath(u"daemon.log"_s));
    m_daemon.start(QStringLiteral(TOVIVPN_DEVDAEMON),
                   { u"--socket"_s, m_folder->filePath(u"daemon.sock"_s), u"--program-data"_s,
                     m_folder->filePath(u"programdata"_s), u"--signed-in"_s, u"--connected"_s,
                     u"--kill-switch"_s, u"always"_s, u"--verbose"_s });
    QVERIFY(m_daemon.waitForStarted(startMs));

    startProgram();
    // One client key means the first program is connected; three reports give it samples to record
    // before it quits.
    QTRY_VERIFY_WITH_TIMEOUT(reportedDown().size() == 1 && reportedDown().first().size() >= 3,
                             startMs);
    stopProgram();
    // Kept to show the second run connected as a different client.
    const int firstClient = reportedDown().firstKey();
    QTest::qWait(2000); // traffic goes on while no interface runs

    startProgram();
    // QMap sorts by client number, so last() is taken as the second program's reports.
    QTRY_VERIFY_WITH_TIMEOUT(reportedDown().size() == 2 && reportedDown().last().size() >= 3,
                             startMs);
    stopProgram();
    const QMap<int, QList<qint64>> reported = reportedDown();
    const QList<qint64> toSecond = reported.last();
    QVERIFY(reported.lastKey() != firstClient);

    qint64 recordedDays = -1;
    QList<QVariantList> sessions;
    {
        // The connection lives in its own scope so the handle is gone before removeDatabase, which
        // warns about a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        // The history lives under XDG_DATA_HOME, which startProgram pointed at the data folder.
        db.setDatabaseName(m_folder->filePath(u"data/Tovi/ToviVPN/stats.db"_s));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT TOTAL(down) FROM days"_s) && query.next());
        recordedDays = qint64(query.value(0).toDouble());
        QVERIFY(query.exec(u"SELECT down, ended_at IS NULL FROM sessions"_s));
        while (query.next())
            sessions.append({ query.value(0).toLongLong(), query.value(1).toBool() });
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);

    // The history holds exactly the daemon's counter as of a report the second program
    // handled: nothing twice, and the bytes of the gap are in.
    QVERIFY2(toSecond.contains(recordedDays),
             qPrintable(u"recorded %1, reported %2"_s.arg(recordedDays).arg(
                     QString::fromLatin1(QJsonDocument::fromVariant(
                             QVariant::fromValue(QVariantList(toSecond.cbegin(), toSecond.cend())))
                                                 .toJson(QJsonDocument::Compact)))));
    // At least the first counter the second program saw, so the bytes that flowed between the runs
    // were not lost.
    QVERIFY(recordedDays >= toSecond.constFirst());
    // One tunnel, one session row, still open.
    QCOMPARE(sessions, (QList<QVariantList> { { recordedDays, true } }));
}

QTEST_GUILESS_MAIN(StatsRestartTest)
#include "tst_statsrestart.moc"
