/*
 * Tests StatsStore, which keeps a traffic history in an SQLite file: per-day totals in days, one
 * row per tunnel in sessions, and the last seven days' figures its getters report. Most tests
 * build it through makeStore with a Platform whose clocks read m_now (the monotonic one shifted by
 * m_elapsedSkewMs) and whose commit interval is zero, drive the slots a daemon connection drives
 * (onVpnState, onTrafficSample, onPingSample), then read the file back through a separate
 * connection named inspect. init fixes m_now in a fresh temporary folder; cleanup drops inspect
 * before the folder goes. Other tests seed files by hand to cover versions, hostile contents,
 * permissions, locks, journals and clock jumps.
 */
#include "app/startup.h"
#include "ipc/pipeclient.h"
#include "stats/statsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One traffic report as the tests feed it: its time after the connect, the cumulative up and down
// counters, and the download speed.
struct Sample
{
    double secondsAfterStart;
    qint64 up;
    qint64 down;
    double downSpeed;
};

// Two clock readings for one sample, letting a row move the wall clock while the monotonic clock
// runs its own course.
struct ClockReading
{
    double wallSeconds; // after the session start, by the system clock
    double elapsedSeconds; // by the monotonic clock
};

} // namespace

// Registering the lists lets QTest carry them in data columns.
Q_DECLARE_METATYPE(QList<Sample>)
Q_DECLARE_METATYPE(QList<ClockReading>)

class StatsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensItsOwnFileAndConnection();
    void recordsTrafficSamples_data();
    void recordsTrafficSamples();
    void countsTheOpenSessionAsOfTheLastRefresh_data();
    void countsTheOpenSessionAsOfTheLastRefresh();
    void sampleAcrossMidnightGoesToTheNewDay();
    void connectedTwiceKeepsOneSession();
    void reconnectingKeepsTheSession();
    void endingStateClosesTheSession_data();
    void endingStateClosesTheSession();
    void stateWhileIdleRecordsNothing();
    void recordsPings_data();
    void recordsPings();
    void recordsTheEndpointOfTheReportThatConnects();
    void purgesHistoryOlderThanNinetyDays();
    void purgeCountsFromTheNewestStoredDay_data();
    void purgeCountsFromTheNewestStoredDay();
    void startUnderAClockSetAheadKeepsTheHistory();
    void clockStepsAddNoProtectedTime_data();
    void clockStepsAddNoProtectedTime();
    void sessionAcrossAClockChangeLastsItsRealTime_data();
    void sessionAcrossAClockChangeLastsItsRealTime();
    void readsAndWritesAHistoryOfTheEarlierFormat();
    void keepsTheHistoryPrivate_data();
    void keepsTheHistoryPrivate();

    void summaryOfAnEmptyDatabase();
    void summaryOfRowsBeforeTheWindow();
    void summarisesTheLastSevenDays();
    void listsTheFourLatestFinishedSessions();

    void unopenablePathLeavesAClosedStore();
    void damagedOrBusyFileLosesNothing_data();
    void damagedOrBusyFileLosesNothing();
    void byteCountOfAPipeCounter_data();
    void byteCountOfAPipeCounter();

    void commitsSamplesInBatches_data();
    void commitsSamplesInBatches();
    void countsEachByteOnceAcrossRestarts_data();
    void countsEachByteOnceAcrossRestarts();
    void hostileFileGivesBoundedFigures();
    void infiniteAmountsInAFileShowAsNothing();
    void keepsTheJournalOfAnExistingFile_data();
    void keepsTheJournalOfAnExistingFile();
    void networkFileSystemsByName_data();
    void networkFileSystemsByName();
    void opensTheHistoryOfEveryVersion_data();
    void opensTheHistoryOfEveryVersion();

private:
    // The test's clocks, with every sample committed at once.
    StatsStore::Platform platform();
    // With no path the store uses databasePath(); an explicit path lets a test point it somewhere
    // it cannot open.
    std::unique_ptr<StatsStore> makeStore(const QString &path = {});
    // Takes the caller's platform, for instance one with only a clock, so the store's own commit
    // interval applies, or one with a stubbed network check.
    std::unique_ptr<StatsStore> makeStore(StatsStore::Platform platform);
    // The data folder does not exist until the store or a test makes it, which
    // opensItsOwnFileAndConnection relies on.
    QString databasePath() const { return m_folder->filePath(u"data/stats.db"_s); }
    QList<QVariantList> rows(const QString &statement);
    void execute(const QString &statement);
    void createSchema();
    // An ISO date offset days from m_now's date; under init's clock dayText(-1) is 2026-03-09.
    QString dayText(int offset) const { return m_now.date().addDays(offset).toString(Qt::ISODate); }
    QVariantList dayRow(int offset);

    std::unique_ptr<QTemporaryDir> m_folder;
    QDateTime m_now;
    // The monotonic clock runs with m_now unless a test makes the two part.
    qint64 m_elapsedSkewMs = 0;
};

void StatsStoreTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Midday keeps day boundaries away unless a test moves the clock, and the 250 ms show up in
    // any stored time that kept milliseconds.
    m_now = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0, 250));
    m_elapsedSkewMs = 0;
}

void StatsStoreTest::cleanup()
{
    // The inspect connection goes before the folder so no handle keeps the file open as it is
    // removed.
    QSqlDatabase::removeDatabase(u"inspect"_s);
    m_folder.reset();
}

StatsStore::Platform StatsStoreTest::platform()
{
    StatsStore::Platform platform;
    // Read at call time through this, so a test changes what the store sees by assigning m_now
    // between calls.
    platform.clock = [this] {
        return m_now;
    };
    platform.elapsedClock = [this] {
        // Milliseconds since the epoch of m_now plus the skew: with zero skew both clocks move
        // together; a nonzero skew makes the wall clock jump while elapsed time does not.
        return m_now.toMSecsSinceEpoch() + m_elapsedSkewMs;
    };
    // What each sample writes is read back at once; batching has tests of its own.
    platform.commitInterval = 0ms;
    return platform;
}

std::unique_ptr<StatsStore> StatsStoreTest::makeStore(const QString &path)
{
    return std::make_unique<StatsStore>(path.isEmpty() ? databasePath() : path, platform());
}

std::unique_ptr<StatsStore> StatsStoreTest::makeStore(StatsStore::Platform platform)
{
    return std::make_unique<StatsStore>(databasePath(), std::move(platform));
}

QList<QVariantList> StatsStoreTest::rows(const QString &statement)
{
    // Runs a statement on the inspect connection, reusing it when it exists, and returns every row
    // as a list of column values.
    QList<QVariantList> result;
    {
        QSqlDatabase db = QSqlDatabase::contains(u"inspect"_s)
                ? QSqlDatabase::database(u"inspect"_s)
                : QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        db.setDatabaseName(databasePath());
        // A file that cannot be opened gives no rows; a failing statement only warns, so either
        // way the caller sees an empty result rather than an abort.
        if (!db.isOpen() && !db.open())
            return result;
        QSqlQuery query(db);
        if (!query.exec(statement))
            qWarning() << "inspect:" << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row.append(query.value(column));
            result.append(row);
        }
    }
    return result;
}

void StatsStoreTest::execute(const QString &statement)
{
    rows(statement);
}

void StatsStoreTest::createSchema()
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    // Opening and dropping a store leaves a file with the current schema, into which tests then
    // insert rows by hand.
    makeStore();
}

QVariantList StatsStoreTest::dayRow(int offset)
{
    // The columns come in this order, which tests index by: 1 is down, 6 is ping_n.
    const auto found = rows(u"SELECT up, down, protected_seconds, speed_sum, speed_n, ping_sum, "
                            "ping_n FROM days WHERE date = '%1'"_s.arg(dayText(offset)));
    // An empty list when the day has no row, which tests use to show nothing was written.
    return found.isEmpty() ? QVariantList() : found.constFirst();
}

void StatsStoreTest::opensItsOwnFileAndConnection()
{
    QString name;
    {
        const auto first = makeStore();
        // Two stores on one path must each get their own connection.
        const auto second = makeStore();
        QVERIFY(first->isOpen());
        QVERIFY(QFile::exists(databasePath())); // the missing folder was made
        name = first->connectionName();
        // stats- followed by 32 hex digits, different for each store.
        QVERIFY(QRegularExpression(u"^stats-[0-9a-f]{32}$"_s).match(name).hasMatch());
        QVERIFY(second->connectionName() != name);
        QVERIFY(QSqlDatabase::contains(name));
    }
    // Each store removes its connection when destroyed.
    QVERIFY(!QSqlDatabase::contains(name));
    // The tables exist on disk after both stores are gone.
    QCOMPARE(rows(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                  "('sessions', 'days') ORDER BY name"_s),
             (QList<QVariantList> { { u"days"_s }, { u"sessions"_s } }));
}

void StatsStoreTest::recordsTrafficSamples_data()
{
    // Each row connects at m_now, feeds samples and expects the day's and the session's totals,
    // showing how the counters turn into bytes, time and speed.
    QTest::addColumn<QList<Sample>>("samples");
    QTest::addColumn<qint64>("up");
    QTest::addColumn<qint64>("down");
    QTest::addColumn<int>("protectedSeconds");
    QTest::addColumn<double>("speedSum");
    QTest::addColumn<int>("speedCount");

    QTest::newRow("first sample adds whole counters and time since start")
            << QList<Sample> { { 20, 100, 1000, 50.0 } } << qint64(100) << qint64(1000) << 20
            << 50.0 << 1;
    QTest::newRow("later samples add their deltas")
            << QList<Sample> { { 2, 100, 1000, 10.0 }, { 4, 150, 1600, 30.0 } } << qint64(150)
            << qint64(1600) << 4 << 40.0 << 2;
    // A counter lower than the last one is taken as a restart and counted whole: 500, then 20,
    // gives 500 + 20 = 520.
    QTest::newRow("a counter that started again adds its new value")
            << QList<Sample> { { 2, 500, 5000, 1.0 }, { 4, 20, 30, 1.0 } } << qint64(520)
            << qint64(5030) << 4 << 2.0 << 2;
    // The negative counter adds nothing, and 40 after it counts whole: 100 + 0 + 40 = 140; the 0.0
    // speeds add no speed sample.
    QTest::newRow("a negative counter never subtracts")
            << QList<Sample> { { 1, 100, 100, 0.0 }, { 2, -5, -5, 0.0 }, { 3, 40, 40, 0.0 } }
            << qint64(140) << qint64(140) << 3 << 0.0 << 0;
    // Fractions carry over and the day stores whole seconds: five samples 1.5 s apart give 7.5 s,
    // stored as 7.
    QTest::newRow("samples 1.5 s apart count every second")
            << QList<Sample> { { 1.5, 1, 1, 0.0 },
                               { 3.0, 2, 2, 0.0 },
                               { 4.5, 3, 3, 0.0 },
                               { 6.0, 4, 4, 0.0 },
                               { 7.5, 5, 5, 0.0 } }
            << qint64(5) << qint64(5) << 7 << 0.0 << 0;
    // A gap between samples adds at most 60 s: 10 s for the first, then 300 s capped to 60, making
    // 70.
    QTest::newRow("samples five minutes apart add one minute")
            << QList<Sample> { { 10, 1, 1, 0.0 }, { 310, 2, 2, 0.0 } } << qint64(2) << qint64(2)
            << 70 << 0.0 << 0;
    // The first sample counts time since the connect, capped the same way: 120 s becomes 60.
    QTest::newRow("a first sample long after the start adds one minute")
            << QList<Sample> { { 120, 1, 1, 0.0 } } << qint64(1) << qint64(1) << 60 << 0.0 << 0;
    // 30 for the first sample, 0 for the step back to 10, then 20 - 10 = 10, making 40.
    QTest::newRow("a clock going backwards adds nothing")
            << QList<Sample> { { 30, 1, 1, 0.0 }, { 10, 2, 2, 0.0 }, { 20, 3, 3, 0.0 } }
            << qint64(3) << qint64(3) << 40 << 0.0 << 0;
    // Only positive, finite speeds enter the average: 0, infinity and -3 are left out, so the sum
    // and count stay 0.
    QTest::newRow("no or impossible download speed still adds bytes and time")
            << QList<Sample> { { 5, 10, 20, 0.0 },
                               { 6, 11, 21, std::numeric_limits<double>::infinity() },
                               { 7, 12, 22, -3.0 } }
            << qint64(12) << qint64(22) << 7 << 0.0 << 0;
}

void StatsStoreTest::recordsTrafficSamples()
{
    QFETCH(QList<Sample>, samples);
    QFETCH(qint64, up);
    QFETCH(qint64, down);
    QFETCH(int, protectedSeconds);
    QFETCH(double, speedSum);
    QFETCH(int, speedCount);

    const auto store = makeStore();
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);
    const QDateTime start = m_now;
    store->onVpnState(u"connected"_s, u"127.0.0.1:51820"_s, u"tls"_s);
    for (const Sample &sample : samples) {
        // Each sample's wall time is set relative to the connect; with a zero commit interval
        // every sample is on disk at once.
        m_now = start.addMSecs(qRound64(sample.secondsAfterStart * 1000));
        store->onTrafficSample(sample.up, sample.down, 1.0, sample.downSpeed);
    }

    // The ping columns stay 0 since no ping was fed.
    QCOMPARE(dayRow(0), (QVariantList { up, down, protectedSeconds, speedSum, speedCount, 0, 0 }));
    QCOMPARE(rows(u"SELECT up, down, ended_at IS NULL FROM sessions"_s),
             (QList<QVariantList> { { up, down, 1 } }));
    QCOMPARE(changed.count(), 0); // samples do not refresh the summary
}

void StatsStoreTest::countsTheOpenSessionAsOfTheLastRefresh_data()
{
    QTest::addColumn<QList<Sample>>("before");
    QTest::addColumn<QList<Sample>>("after");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<double>("up");
    QTest::addColumn<double>("down");

    // The week's total plus what the live counters have grown beyond these values is
    // what the session adds on screen, whether or not a sample has been recorded yet.
    QTest::newRow("refreshed before the first sample")
            << QList<Sample> {} << QList<Sample> { { 2, 100, 1000, 1.0 } } << false << 0.0 << 0.0;
    QTest::newRow("refreshed after samples")
            << QList<Sample> { { 2, 100, 1000, 1.0 }, { 4, 150, 1600, 1.0 } } << QList<Sample> {}
            << false << 150.0 << 1600.0;
    QTest::newRow("samples after the refresh leave it")
            << QList<Sample> { { 2, 100, 1000, 1.0 } } << QList<Sample> { { 4, 150, 1600, 1.0 } }
            << false << 100.0 << 1000.0;
    QTest::newRow("an ended session is all in the week")
            << QList<Sample> { { 2, 100, 1000, 1.0 } } << QList<Sample> {} << true << 0.0 << 0.0;
}

void StatsStoreTest::countsTheOpenSessionAsOfTheLastRefresh()
{
    QFETCH(QList<Sample>, before);
    QFETCH(QList<Sample>, after);
    QFETCH(bool, ended);
    QFETCH(double, up);
    QFETCH(double, down);

    const auto store = makeStore();
    const QDateTime start = m_now;
    // Feeds samples relative to the connect time, before or after the refresh or end.
    const auto feed = [&](const QList<Sample> &samples) {
        for (const Sample &sample : samples) {
            m_now = start.addMSecs(qRound64(sample.secondsAfterStart * 1000));
            store->onTrafficSample(sample.up, sample.down, 1.0, sample.downSpeed);
        }
    };
    store->onVpnState(u"connected"_s, u"127.0.0.1:51820"_s, u"tls"_s);
    feed(before);
    if (ended)
        store->onVpnState(u"disconnected"_s, {}, {});
    else
        store->refresh();
    feed(after);

    // The counted figures are the open session's counters as of the last refresh, so later samples
    // do not move them.
    QCOMPARE(store->countedUp(), up);
    QCOMPARE(store->countedDown(), down);
    // weekUp minus countedUp is what the week holds apart from the open session: 0 while it is
    // open, since its bytes are in countedUp, and 100 once it ended, when countedUp is 0 and the
    // bytes are in the week.
    QCOMPARE(store->weekUp() - store->countedUp(), ended ? 100.0 : 0.0);
}

void StatsStoreTest::sampleAcrossMidnightGoesToTheNewDay()
{
    // Connected at 23:59:40, a sample at 23:59:50 and one at 00:00:05.
    m_now = QDateTime(QDate(2026, 3, 9), QTime(23, 59, 40));
    const auto store = makeStore();
    store->onVpnState(u"connected"_s, {}, {});
    m_now = m_now.addSecs(10);
    store->onTrafficSample(100, 200, 0, 0);
    m_now = QDateTime(QDate(2026, 3, 10), QTime(0, 0, 5));
    store->onTrafficSample(150, 260, 0, 0);

    // Yesterday gets the first sample's whole counters and its 10 s.
    QCOMPARE(dayRow(-1), (QVariantList { 100, 200, 10, 0.0, 0, 0, 0 }));
    // Today gets the deltas 150 - 100 = 50 and 260 - 200 = 60, and the 15 s from 23:59:50 to
    // 00:00:05.
    QCOMPARE(dayRow(0), (QVariantList { 50, 60, 15, 0.0, 0, 0, 0 }));
    // The one session keeps its start on the old day and the full 150 and 260.
    QCOMPARE(rows(u"SELECT started_at, up, down FROM sessions"_s),
             (QList<QVariantList> { { u"2026-03-09T23:59:40"_s, 150, 260 } }));
}

void StatsStoreTest::connectedTwiceKeepsOneSession()
{
    const auto store = makeStore();
    store->onVpnState(u"connected"_s, u"127.0.0.1:1"_s, u"tls"_s);
    store->onTrafficSample(10, 10, 0, 0);
    store->onVpnState(u"connected"_s, u"127.0.0.1:1"_s, u"tls"_s);
    // 15 in the row, not 10 + 15: the second connected neither opened a new row nor reset the
    // counters.
    store->onTrafficSample(15, 15, 0, 0);

    // The stored start has neither milliseconds nor a zone suffix.
    QCOMPARE(
            rows(u"SELECT started_at, up, endpoint, transport FROM sessions"_s),
            (QList<QVariantList> { { u"2026-03-10T12:00:00"_s, 15, u"127.0.0.1:1"_s, u"tls"_s } }));
}

void StatsStoreTest::reconnectingKeepsTheSession()
{
    const auto store = makeStore();
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);
    store->onVpnState(u"connected"_s, {}, {});
    store->onTrafficSample(10, 10, 0, 0);
    // reconnecting is not an ending state, so the row stays open and the counters run on.
    store->onVpnState(u"reconnecting"_s, {}, {});
    store->onTrafficSample(30, 30, 0, 0);
    store->onVpnState(u"connected"_s, {}, {});
    store->onTrafficSample(35, 35, 0, 0);

    QCOMPARE(rows(u"SELECT up, ended_at IS NULL FROM sessions"_s),
             (QList<QVariantList> { { 35, 1 } }));
    // No session ended, so no statsChanged fires.
    QCOMPARE(changed.count(), 0);
}

void StatsStoreTest::endingStateClosesTheSession_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("connecting") << u"connecting"_s;
    QTest::newRow("disconnected") << u"disconnected"_s;
    QTest::newRow("failed") << u"failed"_s;
    // Differs from connected only in case and still ends the session, so the state is matched
    // case-sensitively.
    QTest::newRow("differently cased") << u"Connected"_s;
}

void StatsStoreTest::endingStateClosesTheSession()
{
    QFETCH(QString, state);
    const auto store = makeStore();
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);
    store->onVpnState(u"connected"_s, {}, {});
    store->onTrafficSample(10, 20, 0, 0);
    m_now = m_now.addSecs(90);
    store->onVpnState(state, {}, {});

    // Ending emits statsChanged once and stamps ended_at 90 s after the start.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rows(u"SELECT ended_at FROM sessions"_s),
             (QList<QVariantList> { { u"2026-03-10T12:01:30"_s } }));
    // The list shows length 90 s and bytes up plus down, 10 + 20 = 30.
    QCOMPARE(store->sessions(),
             (QVariantList { QVariantMap { { u"startedAt"_s, u"2026-03-10T12:00:00"_s },
                                           { u"seconds"_s, 90 },
                                           { u"bytes"_s, 30.0 } } }));

    // Recording is off until the next "connected".
    store->onTrafficSample(50, 50, 0, 0);
    store->onPingSample(20);
    // The day keeps only the first sample, with 0 s, since that sample came at the very instant of
    // the connect.
    QCOMPARE(dayRow(0), (QVariantList { 10, 20, 0, 0.0, 0, 0, 0 }));
}

void StatsStoreTest::stateWhileIdleRecordsNothing()
{
    const auto store = makeStore();
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);
    // Ending and reconnecting states with no open session write nothing and emit nothing.
    for (const QString &state : { u"disconnected"_s, u"failed"_s, u"reconnecting"_s })
        store->onVpnState(state, {}, {});
    // A sample before any connected is dropped.
    store->onTrafficSample(10, 10, 5, 5);

    QCOMPARE(changed.count(), 0);
    QVERIFY(rows(u"SELECT * FROM sessions"_s).isEmpty());
    QVERIFY(rows(u"SELECT * FROM days"_s).isEmpty());
}

void StatsStoreTest::recordsPings_data()
{
    QTest::addColumn<bool>("inSession");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("a measurement") << true << 42 << true;
    // 0 ms is a real measurement; -1 marks a failed probe.
    QTest::newRow("zero milliseconds") << true << 0 << true;
    QTest::newRow("a failed probe") << true << -1 << false;
    QTest::newRow("outside a session") << false << 42 << false;
}

void StatsStoreTest::recordsPings()
{
    QFETCH(bool, inSession);
    QFETCH(int, ms);
    QFETCH(bool, recorded);

    const auto store = makeStore();
    if (inSession)
        store->onVpnState(u"connected"_s, {}, {});
    store->onPingSample(ms);

    const QVariantList expected =
            recorded ? QVariantList { 0, 0, 0, 0.0, 0, ms, 1 } : QVariantList();
    QCOMPARE(dayRow(0), expected);
}

// Wired as start-up wires it, fed with the lines the daemon sends.
void StatsStoreTest::recordsTheEndpointOfTheReportThatConnects()
{
    PipeClient pipeClient;
    // The client's clock is stubbed and advanced with m_now, so both sides agree on the time of
    // each report.
    qint64 clientNow = 1'000'000;
    PipeClient::Platform platform = PipeClient::systemPlatform();
    platform.now = [&clientNow] {
        return clientNow;
    };
    pipeClient.setPlatform(platform);
    const auto store = makeStore();
    // Wires the client to the store as start-up does.
    feedStatistics(pipeClient, *store);

    const auto report = [&](const QByteArray &status, const QByteArray &endpoint, int up,
                            int down) {
        // Every report moves both clocks 2 s.
        m_now = m_now.addSecs(2);
        clientNow += 2000;
        pipeClient.receiveBytes(R"({"type":"status","status":")" + status +
                                R"(","ip":"10.0.0.2","transport":"tls","endpoint":")" + endpoint +
                                R"(","up":)" + QByteArray::number(up) + R"(,"down":)" +
                                QByteArray::number(down) + R"(,"connected_since":"x"})" + "\n");
    };
    // connecting opens nothing; the first connected opens a session at :1111 with 100/200, the
    // next raises it to 300/700, and disconnected closes it with its endpoint.
    report("connecting", "", 0, 0);
    report("connected", "127.0.0.1:1111", 100, 200);
    report("connected", "127.0.0.1:1111", 300, 700);
    report("disconnected", "127.0.0.1:1111", 0, 0);
    // A new session takes the endpoint of the report that opens it.
    report("connected", "127.0.0.1:2222", 50, 60); // a new server in the report that connects
    report("connected", "127.0.0.1:2222", 80, 90);
    report("disconnected", "127.0.0.1:2222", 0, 0);

    QCOMPARE(rows(u"SELECT endpoint, transport, up, down, ended_at IS NOT NULL FROM sessions "
                  "ORDER BY id"_s),
             (QList<QVariantList> { { u"127.0.0.1:1111"_s, u"tls"_s, 300, 700, 1 },
                                    { u"127.0.0.1:2222"_s, u"tls"_s, 80, 90, 1 } }));
    // Day totals 300 + 80 = 380 up and 700 + 90 = 790 down, and 4 s: 2 s in each session between
    // its two connected reports.
    QCOMPARE(dayRow(0).mid(0, 3), (QVariantList { 380, 790, 4 }));
    QCOMPARE(store->sessions().size(), 2);
}

void StatsStoreTest::purgesHistoryOlderThanNinetyDays()
{
    createSchema();
    const QString kept = dayText(-90);
    const QString dropped = dayText(-91);
    // Exactly 90 days back is kept, 91 is dropped.
    execute(u"INSERT INTO days(date, up) VALUES('%1', 1), ('%2', 2), ('%3', 3)"_s.arg(kept, dropped,
                                                                                      dayText(0)));
    // Sessions go by start date: the open one from day -90 stays, while the one started late on
    // day -91 goes although it ended on day -90.
    execute(u"INSERT INTO sessions(started_at, ended_at) VALUES('%1T00:00:01', NULL), "
            "('%2T23:59:59', '%1T00:10:00')"_s.arg(kept, dropped));

    makeStore();

    QCOMPARE(rows(u"SELECT date FROM days ORDER BY date"_s),
             (QList<QVariantList> { { kept }, { dayText(0) } }));
    QCOMPARE(rows(u"SELECT started_at FROM sessions"_s),
             (QList<QVariantList> { { kept + u"T00:00:01"_s } }));
}

void StatsStoreTest::purgeCountsFromTheNewestStoredDay_data()
{
    QTest::addColumn<int>("clockAhead");
    QTest::addColumn<QList<int>>("stored"); // days relative to the stored history's today
    QTest::addColumn<QList<int>>("kept");

    // A row goes only when it is more than 90 days older than both the clock's today and the
    // newest stored day.
    const QList<int> week { -6, -5, -4, -3, -2, -1, 0 };
    // The clock's today is 100 but the newest stored day is 0, so nothing after day -90 goes and
    // the week survives.
    QTest::newRow("a clock 100 days ahead keeps the week") << 100 << week << week;
    QTest::newRow("a clock ahead still drops what is old for the history")
            << 100 << QList<int> { -91, -90, 0 } << QList<int> { -90, 0 };
    QTest::newRow("a sane clock drops what is older than 90 days")
            << 0 << QList<int> { -91, -90, 0 } << QList<int> { -90, 0 };
    QTest::newRow("rows after today are never dropped")
            << 0 << QList<int> { -91, 0, 30 } << QList<int> { 0, 30 };
    // The clock's today is -200, so both rows lie after it and stay.
    QTest::newRow("a clock set back keeps rows of its future")
            << -200 << QList<int> { -91, 0 } << QList<int> { -91, 0 };
}

void StatsStoreTest::purgeCountsFromTheNewestStoredDay()
{
    QFETCH(int, clockAhead);
    QFETCH(QList<int>, stored);
    QFETCH(QList<int>, kept);
    createSchema();
    for (const int day : stored) {
        execute(u"INSERT INTO days(date, up) VALUES('%1', 1)"_s.arg(dayText(day)));
        execute(u"INSERT INTO sessions(started_at, ended_at) VALUES('%1T10:00:00', "
                "'%1T11:00:00')"_s.arg(dayText(day)));
    }
    QList<QVariantList> keptDays;
    QList<QVariantList> keptSessions;
    for (const int day : kept) {
        keptDays.append({ dayText(day) });
        keptSessions.append({ dayText(day) + u"T10:00:00"_s });
    }

    // Moved after seeding, so stored days stay relative to the history's today while the store's
    // today shifts.
    m_now = m_now.addDays(clockAhead);
    makeStore();

    QCOMPARE(rows(u"SELECT date FROM days ORDER BY date"_s), keptDays);
    QCOMPARE(rows(u"SELECT started_at FROM sessions ORDER BY started_at"_s), keptSessions);
}

// The store as the program runs it, under Debian's faketime: its own clock, no stand-in.
void StatsStoreTest::startUnderAClockSetAheadKeepsTheHistory()
{
    // The test cannot run without faketime installed.
    const QString faketime = QStandardPaths::findExecutable(u"faketime"_s);
    QVERIFY2(!faketime.isEmpty(), "faketime is missing (tools/setup-debian.sh installs it)");
    // The child reads the real clock, shifted by faketime, so the history is seeded relative to
    // the real date.
    m_now = QDateTime::currentDateTime();
    createSchema();
    for (int day = -6; day <= 0; ++day) {
        execute(u"INSERT INTO days(date, up, down) VALUES('%1', 10, 20)"_s.arg(dayText(day)));
        execute(u"INSERT INTO sessions(started_at, ended_at, up, down) VALUES('%1T10:00:00', "
                "'%1T11:00:00', 10, 20)"_s.arg(dayText(day)));
    }
    // The inspect connection is closed before the child opens the file.
    QSqlDatabase::removeDatabase(u"inspect"_s);

    QProcess store;
    // faketime preloads its library ahead of AddressSanitizer's runtime in the sanitizer build.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value(u"ASAN_OPTIONS"_s);
    environment.insert(u"ASAN_OPTIONS"_s,
                       (asanOptions.isEmpty() ? QString() : asanOptions + u':') +
                               u"verify_asan_link_order=0"_s);
    store.setProcessEnvironment(environment);
    // Starts the helper program under faketime 100 days ahead, with the history's path as its one
    // argument.
    store.start(faketime,
                { u"-f"_s, u"+100d"_s, QString::fromUtf8(OPEN_STORE_PROGRAM), databasePath() });
    QVERIFY(store.waitForFinished(30000));
    QCOMPARE(store.exitCode(), 0);
    const QStringList seen = QString::fromUtf8(store.readAllStandardOutput()).split(u'\n');
    // It ran under the clock set ahead, and saw the history, none of it in its week.
    QVERIFY2(seen.value(0) == dayText(100) || seen.value(0) == dayText(101), // midnight passed
             qPrintable(seen.value(0)));
    QCOMPARE(seen.value(1), u"hasData=1 weekUp=0"_s);

    // All seven days and sessions survive a start under the forward clock, so the purge did not
    // count from the shifted today.
    QCOMPARE(rows(u"SELECT COUNT(*), SUM(up) FROM days"_s), (QList<QVariantList> { { 7, 70 } }));
    QCOMPARE(rows(u"SELECT COUNT(*) FROM sessions"_s), (QList<QVariantList> { { 7 } }));
}

void StatsStoreTest::clockStepsAddNoProtectedTime_data()
{
    // Protected time follows the monotonic gap between samples, capped at 60 s, and the wall clock
    // set back adds nothing for that sample.
    QTest::addColumn<QList<ClockReading>>("samples");
    QTest::addColumn<int>("protectedSeconds");

    QTest::newRow("both clocks agree")
            << QList<ClockReading> { { 1.5, 1.5 }, { 3.0, 3.0 }, { 4.5, 4.5 } } << 4;
    // A 3600 s forward jump with 1.5 s elapsed counts 1.5 s, so the three samples give 4.5 s,
    // stored as 4.
    QTest::newRow("the clock set an hour forward adds the real 1.5 s")
            << QList<ClockReading> { { 1.5, 1.5 }, { 3603.0, 3.0 }, { 3604.5, 4.5 } } << 4;
    QTest::newRow("the clock set 30 s forward adds the real 1.5 s")
            << QList<ClockReading> { { 1.5, 1.5 }, { 33.0, 3.0 }, { 34.5, 4.5 } } << 4;
    QTest::newRow("the clock set back adds nothing for that sample")
            << QList<ClockReading> { { 1.5, 1.5 }, { -600.0, 3.0 }, { -598.5, 4.5 } } << 2;
    // 1.5 s, then 300 s of silence capped to 60, gives 61.5 s, stored as 61.
    QTest::newRow("five silent minutes still count one minute")
            << QList<ClockReading> { { 1.5, 1.5 }, { 301.5, 301.5 } } << 61;
}

void StatsStoreTest::clockStepsAddNoProtectedTime()
{
    QFETCH(QList<ClockReading>, samples);
    QFETCH(int, protectedSeconds);
    const auto store = makeStore();
    const QDateTime start = m_now;
    store->onVpnState(u"connected"_s, {}, {});
    qint64 bytes = 0;
    for (const ClockReading &reading : samples) {
        m_now = start.addMSecs(qRound64(reading.wallSeconds * 1000));
        // The skew is elapsed minus wall, so the monotonic clock reads start + elapsedSeconds
        // while m_now reads start + wallSeconds.
        m_elapsedSkewMs = qRound64((reading.elapsedSeconds - reading.wallSeconds) * 1000);
        // Counters rise with every sample so none looks like a restart.
        bytes += 100;
        store->onTrafficSample(bytes, bytes, 0, 0);
    }
    // protectedSecondsWeek reports the summary as of this refresh.
    store->refresh();
    QCOMPARE(store->protectedSecondsWeek(), protectedSeconds);
}

void StatsStoreTest::sessionAcrossAClockChangeLastsItsRealTime_data()
{
    QTest::addColumn<QDateTime>("startUtc");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("startedAt");
    QTest::addColumn<QString>("endedAt");
    QTest::addColumn<int>("offsetChange");

    // Berlin leaves summer time at 01:00 UTC: 02:50:05 then comes before 02:10:21.
    QTest::newRow("across the fall-back")
            << QDateTime(QDate(2026, 10, 25), QTime(0, 50, 5), Qt::UTC) << 1216
            << u"2026-10-25T02:50:05"_s << u"2026-10-25T02:10:21"_s << 3600;
    // Spring-forward: 01:50 at +1 h to 03:10 at +2 h is 80 minutes on the wall clock but 1200 s of
    // real time, offsets differing by -3600.
    QTest::newRow("across the spring-forward")
            << QDateTime(QDate(2026, 3, 29), QTime(0, 50, 0), Qt::UTC) << 1200
            << u"2026-03-29T01:50:00"_s << u"2026-03-29T03:10:00"_s << -3600;
    QTest::newRow("a night without a change")
            << QDateTime(QDate(2026, 3, 10), QTime(0, 50, 0), Qt::UTC) << 1200
            << u"2026-03-10T01:50:00"_s << u"2026-03-10T02:10:00"_s << 0;
}

void StatsStoreTest::sessionAcrossAClockChangeLastsItsRealTime()
{
    QFETCH(QDateTime, startUtc);
    QFETCH(int, seconds);
    QFETCH(QString, startedAt);
    QFETCH(QString, endedAt);
    QFETCH(int, offsetChange);
    // TZ is saved here and restored by the guard with tzset, so the zone goes back even when a
    // check fails and returns early.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zoneBefore);
        else
            qunsetenv("TZ");
        tzset();
    });
    // tzset makes the C library reread TZ before any local time is computed.
    qputenv("TZ", "Europe/Berlin");
    tzset();

    {
        // m_now is local time, so the stored texts are this zone's wall time.
        m_now = startUtc.toLocalTime();
        const auto store = makeStore();
        store->onVpnState(u"connected"_s, {}, {});
        m_now = startUtc.addSecs(seconds).toLocalTime();
        store->onVpnState(u"disconnected"_s, {}, {});
        // The length comes from the two instants, not from the wall texts.
        QCOMPARE(store->sessions().constFirst().toMap().value(u"seconds"_s).toInt(), seconds);
    }
    // The local texts mean what they always meant; the offsets sit beside them.
    const QList<QVariantList> stored = rows(u"SELECT started_at, ended_at, started_offset - "
                                            "ended_offset FROM sessions"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.constFirst(), (QVariantList { startedAt, endedAt, offsetChange }));
    // Read back by a new store from the file alone.
    const auto store = makeStore();
    QCOMPARE(store->sessions().constFirst().toMap().value(u"startedAt"_s).toString(), startedAt);
    QCOMPARE(store->sessions().constFirst().toMap().value(u"seconds"_s).toInt(), seconds);
}

// A file written before the offsets were kept opens and reads as before, and the program
// of that time still records into a file this one has opened.
void StatsStoreTest::readsAndWritesAHistoryOfTheEarlierFormat()
{
    // Builds the file by hand in the earlier layout: no offset columns and no schema version.
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    execute(u"CREATE TABLE sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT NOT "
            "NULL, ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, "
            "endpoint TEXT NOT NULL DEFAULT '', transport TEXT NOT NULL DEFAULT '')"_s);
    execute(u"CREATE TABLE days( date TEXT PRIMARY KEY, up INTEGER NOT NULL DEFAULT 0, down "
            "INTEGER NOT NULL DEFAULT 0, protected_seconds INTEGER NOT NULL DEFAULT 0, speed_sum "
            "REAL NOT NULL DEFAULT 0, speed_n INTEGER NOT NULL DEFAULT 0, ping_sum INTEGER NOT "
            "NULL DEFAULT 0, ping_n INTEGER NOT NULL DEFAULT 0)"_s);
    execute(u"INSERT INTO sessions(started_at, ended_at, up, down, endpoint, transport) VALUES"
            "('2026-03-09T10:00:00', '2026-03-09T10:30:00', 5, 7, '127.0.0.1:1', 'tls')"_s);
    execute(u"INSERT INTO days VALUES('2026-03-09', 5, 7, 1800, 20.0, 2, 30, 3)"_s);
    // The inspect connection is closed before the store opens the file.
    QSqlDatabase::removeDatabase(u"inspect"_s);

    const auto entry = [](const QString &startedAt, int seconds, double bytes) {
        return QVariant(QVariantMap {
                { u"startedAt"_s, startedAt }, { u"seconds"_s, seconds }, { u"bytes"_s, bytes } });
    };
    {
        const auto store = makeStore();
        // Length from the texts, 10:00 to 10:30, is 1800 s; bytes are 5 + 7 = 12.
        QCOMPARE(store->sessions(), (QVariantList { entry(u"2026-03-09T10:00:00"_s, 1800, 12.0) }));
        QCOMPARE(store->weekUp(), 5.0);
        QCOMPARE(store->protectedSecondsWeek(), 1800);
        // 30 ms over 3 pings is 10.
        QCOMPARE(store->avgPingMs(), 10);
        // A 90 s session starting at 12:01:00, init's time plus 60 s with the milliseconds
        // dropped, is written in the current layout.
        m_now = m_now.addSecs(60);
        store->onVpnState(u"connected"_s, {}, {});
        m_now = m_now.addSecs(90);
        store->onVpnState(u"disconnected"_s, {}, {});
    }

    // The earlier program's own statements on the file as this one left it: a session it
    // records, and one this program began that it ends.
    execute(u"CREATE TABLE IF NOT EXISTS sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "started_at TEXT NOT NULL, ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, down "
            "INTEGER NOT NULL DEFAULT 0, endpoint TEXT NOT NULL DEFAULT '', transport TEXT NOT "
            "NULL DEFAULT '')"_s);
    // A row inserted without offsets, as the earlier program would write it.
    execute(u"INSERT INTO sessions(started_at, endpoint, transport) VALUES('2026-03-10T13:00:00', "
            "'127.0.0.1:2', 'reality')"_s);
    execute(u"UPDATE sessions SET ended_at = '2026-03-10T13:00:40' WHERE started_at = "
            "'2026-03-10T13:00:00'"_s);
    execute(u"INSERT INTO sessions(started_at, started_offset) VALUES('2026-03-10T14:00:00', "
            "3600)"_s);
    execute(u"UPDATE sessions SET ended_at = '2026-03-10T14:00:20' WHERE started_at = "
            "'2026-03-10T14:00:00'"_s);
    // The earlier program's own list query must still find all four finished rows.
    const QList<QVariantList> earlierReading = rows(
            u"SELECT started_at, ended_at, up, down FROM sessions WHERE ended_at IS NOT NULL AND "
            "ended_at != '' ORDER BY started_at DESC LIMIT 4"_s);
    QCOMPARE(earlierReading.size(), 4);
    QSqlDatabase::removeDatabase(u"inspect"_s);

    const auto store = makeStore();
    // Newest first, with lengths read from the texts even for rows that lack offsets: 20 s and 40
    // s.
    QCOMPARE(store->sessions(),
             (QVariantList { entry(u"2026-03-10T14:00:00"_s, 20, 0.0),
                             entry(u"2026-03-10T13:00:00"_s, 40, 0.0),
                             entry(u"2026-03-10T12:01:00"_s, 90, 0.0),
                             entry(u"2026-03-09T10:00:00"_s, 1800, 12.0) }));
}

void StatsStoreTest::keepsTheHistoryPrivate_data()
{
    // Rows name what stands at the history's path or around it; opens says whether the store may
    // use it, and needsRoot rows give files to another user and are skipped without root.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("needsRoot");

    QTest::newRow("a new history") << u"nothing"_s << true << false;
    QTest::newRow("a history open to everyone") << u"open to all"_s << true << false;
    QTest::newRow("a history in a folder shared on purpose") << u"sticky"_s << true << false;
    QTest::newRow("a link to the user's own file") << u"own link"_s << true << false;
    QTest::newRow("a link to another user's empty file") << u"foreign link"_s << false << true;
    QTest::newRow("another user's file in place") << u"foreign file"_s << false << true;
    QTest::newRow("a folder of another user") << u"foreign folder"_s << false << true;
    QTest::newRow("a link beside it as its log") << u"log link"_s << false << false;
    QTest::newRow("a named pipe in its place") << u"fifo"_s << false << false;
}

void StatsStoreTest::keepsTheHistoryPrivate()
{
    QFETCH(QString, place);
    QFETCH(bool, opens);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("making a file of another user needs root");
    // A uid other than the runner's, used as the foreign owner.
    constexpr uid_t otherUser = 65534;
    const QString folder = QFileInfo(databasePath()).absolutePath();
    const QByteArray path = QFile::encodeName(databasePath());
    const QString elsewhere = m_folder->filePath(u"elsewhere"_s);
    const QByteArray target = QFile::encodeName(elsewhere + u"/target"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(folder));
    // Makes an empty file in elsewhere and gives it and that folder to owner; chown may fail when
    // owner is the runner, since nothing changes then.
    const auto writeTarget = [&](uid_t owner) {
        QFile file(QFile::decodeName(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chown(target.constData(), owner, owner) == 0 || owner == ::geteuid());
        QVERIFY(::chown(QFile::encodeName(elsewhere).constData(), owner, owner) == 0 ||
                owner == ::geteuid());
    };
    // A real history with 7 up today, file 0644 and folder 0755; the store must still open it, so
    // after its 10-byte session weekUp is 17.
    if (place == u"open to all"_s) {
        createSchema();
        execute(u"INSERT INTO days(date, up) VALUES('%1', 7)"_s.arg(dayText(0)));
        QSqlDatabase::removeDatabase(u"inspect"_s);
        QVERIFY(::chmod(path.constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (place == u"own link"_s || place == u"foreign link"_s) {
        writeTarget(place == u"own link"_s ? ::geteuid() : otherUser);
        QVERIFY(::symlink(target.constData(), path.constData()) == 0);
    } else if (place == u"foreign file"_s) {
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chown(path.constData(), otherUser, otherUser) == 0);
    } else if (place == u"foreign folder"_s) {
        QVERIFY(::chown(QFile::encodeName(folder).constData(), otherUser, otherUser) == 0);
    } else if (place == u"log link"_s) {
        writeTarget(::geteuid());
        // A symlink where SQLite's write-ahead log would go; the store must refuse to open rather
        // than write through it.
        QVERIFY(::symlink(target.constData(), (path + "-wal").constData()) == 0);
    } else if (place == u"fifo"_s) {
        // A named pipe at the file's name must be refused without blocking on it.
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else if (place == u"sticky"_s) {
        // A folder shared on purpose, as with the sticky bit set.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
    }

    if (!opens)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^StatsStore: cannot open "_s));
    {
        const auto store = makeStore();
        QCOMPARE(store->isOpen(), opens);
        // Every row drives a session, so a store that refused must take the calls and record
        // nothing: weekUp 0.
        store->onVpnState(u"connected"_s, {}, {});
        store->onTrafficSample(10, 10, 0, 0);
        store->onVpnState(u"disconnected"_s, {}, {});
        QCOMPARE(store->weekUp(), opens ? (place == u"open to all"_s ? 17.0 : 10.0) : 0.0);
        if (place == u"nothing"_s) {
            // The log SQLite keeps beside a new file while it is open is as private.
            struct stat log
            {
            };
            QVERIFY(::stat((path + "-wal").constData(), &log) == 0);
            QCOMPARE(log.st_mode & 0777, mode_t(0600));
        }
    }

    struct stat info
    {
    };
    if (place == u"foreign link"_s || place == u"log link"_s) {
        // What the link leads to is untouched, and so is the link.
        QVERIFY(::stat(target.constData(), &info) == 0);
        // Size 0 proves nothing was written into the file the link leads to.
        QCOMPARE(info.st_size, off_t(0));
        QCOMPARE(QFileInfo(QFile::decodeName(place == u"log link"_s ? path + "-wal" : path))
                         .isSymLink(),
                 true);
    }
    if (!opens)
        return;
    // With the own link the mode is checked on the target, which must be 0600 like any history
    // file.
    const QByteArray file = place == u"own link"_s ? target : path;
    QVERIFY(::stat(file.constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    // The history's own folder is made private; a folder a link leads to is the user's affair.
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
    // The sticky folder keeps its 01777; every other folder is made 0700.
    QCOMPARE(info.st_mode & 07777, mode_t(place == u"sticky"_s ? 01777 : 0700));
    if (place == u"own link"_s)
        QVERIFY(QFileInfo(databasePath()).isSymLink());
}

void StatsStoreTest::summaryOfAnEmptyDatabase()
{
    // With no rows every figure is zero, and avgPingMs is -1 for no measurement.
    const auto store = makeStore();
    QCOMPARE(store->weekUp(), 0.0);
    QCOMPARE(store->weekDown(), 0.0);
    QCOMPARE(store->protectedSecondsWeek(), 0);
    QCOMPARE(store->avgDownSpeed(), 0.0);
    QCOMPARE(store->avgPingMs(), -1);
    QCOMPARE(store->hasData(), false);
    QVERIFY(store->sessions().isEmpty());
    QVariantList expectedDays;
    // days still lists seven dates, oldest first, each with zero up and down.
    for (int offset = -6; offset <= 0; ++offset)
        expectedDays.append(QVariantMap {
                { u"date"_s, dayText(offset) }, { u"up"_s, 0.0 }, { u"down"_s, 0.0 } });
    QCOMPARE(store->days(), expectedDays);
}

void StatsStoreTest::summaryOfRowsBeforeTheWindow()
{
    createSchema();
    // Day -7 lies outside the window of today and the six days before it.
    execute(u"INSERT INTO days VALUES('%1', 10, 20, 30, 40.0, 1, 50, 1)"_s.arg(dayText(-7)));
    const auto store = makeStore();

    QCOMPARE(store->weekUp(), 0.0);
    QCOMPARE(store->weekDown(), 0.0);
    QCOMPARE(store->protectedSecondsWeek(), 0);
    QCOMPARE(store->avgDownSpeed(), 0.0);
    QCOMPARE(store->avgPingMs(), -1);
    // hasData is true because the file holds history, even though none of it is in the week.
    QCOMPARE(store->hasData(), true);
    QCOMPARE(store->days().size(), 7);
    QCOMPARE(store->days().constFirst().toMap().value(u"up"_s), 0.0);
}

void StatsStoreTest::summarisesTheLastSevenDays()
{
    createSchema();
    // Rows at days -6, -2, 0 and +3; the window sums -6 to 0: up 1 + 3 + 5 = 9, down 2 + 4 + 6 =
    // 12, protected 10 + 20 + 30 = 60.
    execute(u"INSERT INTO days VALUES('%1', 1, 2, 10, 100.0, 1, 10, 1), "
            "('%2', 3, 4, 20, 300.0, 3, 11, 1), ('%3', 5, 6, 30, 0.0, 0, 11, 1), "
            "('%4', 1000, 1000, 1000, 1000.0, 1, 0, 0)"_s.arg(dayText(-6), dayText(-2), dayText(0),
                                                              dayText(3)));
    const auto store = makeStore();
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);

    // A day after today (recorded while the clock ran ahead) has no bar, so it adds nothing.
    QCOMPARE(store->weekUp(), 9.0);
    QCOMPARE(store->weekDown(), 12.0);
    QCOMPARE(store->protectedSecondsWeek(), 60);
    // Average speed is the summed speed_sum over the summed speed_n: (100 + 300 + 0) / (1 + 3 + 0)
    // = 100.
    QCOMPARE(store->avgDownSpeed(), 400.0 / 4);
    QCOMPARE(store->avgPingMs(), 10); // 32 / 3, cut toward zero
    QCOMPARE(store->hasData(), true);
    const QVariantList days = store->days();
    QCOMPARE(days.size(), 7);
    QCOMPARE(days.at(0).toMap(),
             (QVariantMap { { u"date"_s, dayText(-6) }, { u"up"_s, 1.0 }, { u"down"_s, 2.0 } }));
    QCOMPARE(days.at(4).toMap(),
             (QVariantMap { { u"date"_s, dayText(-2) }, { u"up"_s, 3.0 }, { u"down"_s, 4.0 } }));
    // Day -1 has no row, so its bar is zero.
    QCOMPARE(days.at(5).toMap().value(u"up"_s), 0.0);
    QCOMPARE(days.at(6).toMap(),
             (QVariantMap { { u"date"_s, dayText(0) }, { u"up"_s, 5.0 }, { u"down"_s, 6.0 } }));

    // Each refresh emits statsChanged, even with nothing changed, and leaves the figures as they
    // were.
    store->refresh();
    store->refresh();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(store->days(), days);
    QCOMPARE(store->avgPingMs(), 10);
}

void StatsStoreTest::listsTheFourLatestFinishedSessions()
{
    createSchema();
    // Only rows with a non-empty ended_at are listed, newest start first and four at most; length
    // is end minus start, 0 for the row that ended before it started, and bytes are up plus down.
    execute(u"INSERT INTO sessions(started_at, ended_at, up, down) VALUES"
            "('2026-03-01T10:00:00', '2026-03-01T10:00:30', 1, 1),"
            "('2026-03-02T10:00:00', '2026-03-02T11:00:00', 2, 2),"
            "('2026-03-03T10:00:00', '2026-03-03T09:00:00', 3, 3)," // ended before it started
            "('2026-03-04T10:00:00', '2026-03-04T10:00:05', 4, 4),"
            "('2026-03-05T10:00:00', '2026-03-05T10:00:07', 5, 5),"
            "('2026-03-09T10:00:00', NULL, 6, 6),"
            "('2026-03-08T10:00:00', '', 7, 7)"_s);
    const auto store = makeStore();

    const auto entry = [](const QString &startedAt, int seconds, double bytes) {
        return QVariantMap { { u"startedAt"_s, startedAt },
                             { u"seconds"_s, seconds },
                             { u"bytes"_s, bytes } };
    };
    QCOMPARE(store->sessions(),
             (QVariantList { entry(u"2026-03-05T10:00:00"_s, 7, 10.0),
                             entry(u"2026-03-04T10:00:00"_s, 5, 8.0),
                             entry(u"2026-03-03T10:00:00"_s, 0, 6.0),
                             entry(u"2026-03-02T10:00:00"_s, 3600, 4.0) }));

    // A row whose times do not read leaves a gap; no older row takes its place.
    execute(u"INSERT INTO sessions(started_at, ended_at) VALUES('2026-03-07Tgarbage', 'x')"_s);
    store->refresh();
    QCOMPARE(store->sessions().size(), 3);
}

void StatsStoreTest::unopenablePathLeavesAClosedStore()
{
    // A regular file where a folder is needed makes the path unopenable.
    QFile blocker(m_folder->filePath(u"not-a-folder"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = blocker.fileName() + u"/stats.db"_s;

    // The one warning names the path and SQLite's reason.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"^StatsStore: cannot open \"%1\" \".*\"$"_s.arg(
                                 QRegularExpression::escape(path))));
    const auto store = makeStore(path);
    QSignalSpy changed(store.get(), &StatsStore::statsChanged);
    // Every slot must be a no-op on a closed store.
    store->onVpnState(u"connected"_s, {}, {});
    store->onTrafficSample(10, 10, 1, 1);
    store->onPingSample(5);
    store->onVpnState(u"disconnected"_s, {}, {});
    store->refresh();

    QVERIFY(!store->isOpen());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store->weekUp(), 0.0);
    QCOMPARE(store->weekDown(), 0.0);
    QCOMPARE(store->protectedSecondsWeek(), 0);
    QCOMPARE(store->avgDownSpeed(), 0.0);
    QCOMPARE(store->avgPingMs(), -1);
    QCOMPARE(store->hasData(), false);
    // Unlike an open empty store, a closed one lists no days at all instead of seven empty ones.
    QVERIFY(store->days().isEmpty());
    QVERIFY(store->sessions().isEmpty());
    // Read through the meta-object as QML would, not only through the getter.
    QCOMPARE(store->property("avgPingMs").toInt(), -1);
}

void StatsStoreTest::damagedOrBusyFileLosesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << u"text"_s;
    QTest::newRow("corrupt pages") << u"corrupt"_s;
    QTest::newRow("locked by another program") << u"locked"_s;
    QTest::newRow("being written by another program") << u"writing"_s;
}

void StatsStoreTest::damagedOrBusyFileLosesNothing()
{
    QFETCH(QString, damage);
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    QFile file(databasePath());
    if (damage == u"text"_s) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of one character have no SQLite header, so the file is not a database.
        file.write(QByteArray(8192, 'x'));
        file.close();
    } else {
        createSchema();
        execute(u"INSERT INTO days(date, up) VALUES('%1', 7)"_s.arg(dayText(0)));
        if (damage == u"corrupt"_s) {
            QSqlDatabase::removeDatabase(u"inspect"_s);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(100); // past the file header: the table of tables is garbage
            file.write(QByteArray(4096 - 100, '\xff'));
            file.close();
        } else {
            // A rollback journal's exclusive lock shuts readers out; under the store's
            // write-ahead log another writer does not.
            if (damage == u"locked"_s)
                execute(u"PRAGMA journal_mode=DELETE"_s);
            // The inspect connection holds an exclusive transaction with an uncommitted update
            // while the store runs.
            execute(u"BEGIN EXCLUSIVE"_s);
            execute(u"UPDATE days SET down = 1"_s);
        }
    }
    // Only under the write-ahead log can the store still read the committed history while another
    // connection writes.
    const bool historyReadable = damage == u"writing"_s;
    QFile before(databasePath());
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = before.readAll();
    before.close();

    QElapsedTimer elapsed;
    elapsed.start();
    {
        const auto store = makeStore();
        store->onVpnState(u"connected"_s, {}, {});
        store->onTrafficSample(10, 10, 1, 1);
        store->onVpnState(u"disconnected"_s, {}, {});
        QCOMPARE(store->hasData(), historyReadable);
        // The session cannot be recorded in any case, so the list stays empty.
        QVERIFY(store->sessions().isEmpty());
    }
    // A lock must not stall the window: Qt's default wait is five seconds per statement.
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));

    if (damage == u"locked"_s || damage == u"writing"_s) {
        // After the rollback the committed up 7 is intact, and the update of down never landed.
        execute(u"ROLLBACK"_s);
        QCOMPARE(rows(u"SELECT up FROM days"_s), (QList<QVariantList> { { 7 } }));
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // For text and corrupt pages the bytes must be exactly what was there before the store ran.
    QCOMPARE(file.readAll(), bytesBefore);
}

void StatsStoreTest::byteCountOfAPipeCounter_data()
{
    // A counter read from a JSON number is truncated toward zero; negatives and NaN give 0, and
    // 2^63 or more, infinity included, gives the qint64 maximum.
    QTest::addColumn<double>("bytes");
    QTest::addColumn<qint64>("count");
    QTest::newRow("whole") << 1234.0 << qint64(1234);
    QTest::newRow("fraction") << 1.9 << qint64(1);
    QTest::newRow("negative") << -5.0 << qint64(0);
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("two to the 63rd") << 9223372036854775808.0 << std::numeric_limits<qint64>::max();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                              << std::numeric_limits<qint64>::max();
}

void StatsStoreTest::byteCountOfAPipeCounter()
{
    QFETCH(double, bytes);
    QFETCH(qint64, count);
    QCOMPARE(StatsStore::byteCount(bytes), count);
}

void StatsStoreTest::commitsSamplesInBatches_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<qint64>("committedDown");

    // Three samples 1.5 s apart make 300 bytes; the batch began with the first.
    QTest::newRow("within the interval: nothing yet") << u"nothing"_s << qint64(0);
    QTest::newRow("a sample after the interval") << u"late sample"_s << qint64(400);
    QTest::newRow("a refresh") << u"refresh"_s << qint64(300);
    QTest::newRow("a state change") << u"reconnecting"_s << qint64(300);
    QTest::newRow("the session ends") << u"disconnected"_s << qint64(300);
    QTest::newRow("the store closes (quit)") << u"close"_s << qint64(300);
    QTest::newRow("the daemon falls silent") << u"silence"_s << qint64(300);
}

void StatsStoreTest::commitsSamplesInBatches()
{
    QFETCH(QString, then);
    QFETCH(qint64, committedDown);

    // Only the clock is stubbed, so the other platform members keep their defaults, including the
    // store's own commit interval.
    StatsStore::Platform clockOnly;
    clockOnly.clock = [this] {
        return m_now;
    };
    auto store = makeStore(std::move(clockOnly));
    store->onVpnState(u"connected"_s, {}, {});
    const QDateTime start = m_now;
    // Three samples at 1.5, 3.0 and 4.5 s, down 100, 200 and 300.
    for (int sample = 1; sample <= 3; ++sample) {
        m_now = start.addMSecs(1500 * sample);
        store->onTrafficSample(sample * 10, sample * 100, 0, 50, u"X"_s);
    }
    store->onPingSample(30);
    if (then == u"late sample"_s) {
        m_now = start.addSecs(12);
        // Past the interval this sample completes the batch and is written with it, so down is
        // 400.
        store->onTrafficSample(40, 400, 0, 50, u"X"_s);
    } else if (then == u"refresh"_s) {
        store->refresh();
    } else if (then == u"reconnecting"_s || then == u"disconnected"_s) {
        store->onVpnState(then, {}, {});
    } else if (then == u"close"_s) {
        store.reset();
    } else if (then == u"silence"_s) {
        // The timer that catches a batch no sample completes, at its real deadline.
        QTest::qWait(int(StatsStore::commitDeadline.count()) + 1000);
    }

    const QVariantList day = dayRow(0);
    // An empty day row means nothing was committed yet.
    QCOMPARE(day.isEmpty() ? qint64(0) : day.at(1).toLongLong(), committedDown);
    const QList<QVariantList> session = rows(u"SELECT down FROM sessions"_s);
    // The session row exists from the connect even when no sample is committed, and its down
    // matches the day's.
    QCOMPARE(session.size(), 1);
    QCOMPARE(session.constFirst().constFirst().toLongLong(), committedDown);
    if (committedDown > 0)
        QCOMPARE(day.at(6).toInt(), 1); // the ping went with the samples
}

void StatsStoreTest::countsEachByteOnceAcrossRestarts_data()
{
    QTest::addColumn<QString>("firstTunnel");
    QTest::addColumn<QString>("secondTunnel");
    QTest::addColumn<qint64>("down");
    QTest::addColumn<int>("sessions");
    // The first run saw the counters reach 1000, the second sees 1300 then 1500.
    QTest::newRow("same tunnel: only what is new")
            << u"2026-03-10T11:00:00Z"_s << u"2026-03-10T11:00:00Z"_s << qint64(1500) << 1;
    // A different or unknown start is a new tunnel whose whole counters add on: 1000 + 1500 = 2500
    // in two sessions.
    QTest::newRow("a new tunnel: its whole counters")
            << u"2026-03-10T11:00:00Z"_s << u"2026-03-10T11:59:00Z"_s << qint64(2500) << 2;
    QTest::newRow("no tunnel start known: whole counters")
            << QString() << QString() << qint64(2500) << 2;
}

void StatsStoreTest::countsEachByteOnceAcrossRestarts()
{
    QFETCH(QString, firstTunnel);
    QFETCH(QString, secondTunnel);
    QFETCH(qint64, down);
    QFETCH(int, sessions);

    {
        const auto first = makeStore();
        first->onVpnState(u"connected"_s, u"127.0.0.1:1"_s, u"tls"_s);
        m_now = m_now.addSecs(2);
        first->onTrafficSample(50, 400, 0, 0, firstTunnel);
        m_now = m_now.addSecs(2);
        first->onTrafficSample(100, 1000, 0, 0, firstTunnel);
    } // the interface quits; the tunnel stays up
    m_now = m_now.addSecs(30);
    {
        const auto second = makeStore();
        second->onVpnState(u"connected"_s, u"127.0.0.1:1"_s, u"tls"_s);
        m_now = m_now.addSecs(2);
        second->onTrafficSample(130, 1300, 0, 0, secondTunnel);
        m_now = m_now.addSecs(2);
        second->onTrafficSample(150, 1500, 0, 0, secondTunnel);
        second->onVpnState(u"disconnected"_s, {}, {});
        // A row the first run left open is not listed: that run ended without its tunnel.
        QCOMPARE(second->sessions().size(), 1);
    }

    QCOMPARE(dayRow(0).at(1).toLongLong(), down);
    const QList<QVariantList> recorded =
            rows(u"SELECT started_at, down, ended_at IS NOT NULL FROM sessions ORDER BY id"_s);
    QCOMPARE(recorded.size(), sessions);
    if (sessions == 1) // the restart goes on in the row of the tunnel's real start
        QCOMPARE(recorded.constFirst(), (QVariantList { u"2026-03-10T12:00:00"_s, 1500, 1 }));
    // The saved counters are cleared when the session ends.
    QVERIFY(rows(u"SELECT * FROM tunnel_counters"_s).isEmpty());
}

// Written by another program: sums far beyond any real week, negative values and text.
void StatsStoreTest::hostileFileGivesBoundedFigures()
{
    createSchema();
    // Today's row has up at the qint64 maximum and down -5; yesterday's has down as text and
    // speed_n and ping_sum at the maximum.
    execute(u"INSERT INTO days VALUES('%1', 9223372036854775807, -5, 9223372036854775807, "
            "1e308, 1, 9223372036854775807, 1), ('%2', 9223372036854775807, 'lots', "
            "9223372036854775807, 1e308, 9223372036854775807, 9223372036854775807, 1)"_s.arg(
                    dayText(0), dayText(-1)));
    execute(u"INSERT INTO sessions(started_at, ended_at, up, down) VALUES('2026-03-09T10:00:00', "
            "'2026-03-09T11:00:00', -100, 9223372036854775807)"_s);
    // A saved tunnel counter for tunnel T with up -7 and text where down belongs.
    execute(u"INSERT INTO tunnel_counters VALUES(1, 'T', 1, -7, 'x')"_s);

    const auto store = makeStore();
    QVERIFY(store->weekUp() >= 9.2e18);
    // Negative and text downs count as 0.
    QCOMPARE(store->weekDown(), 0.0);
    // Protected time and average ping saturate at the int maximum instead of wrapping.
    QCOMPARE(store->protectedSecondsWeek(), std::numeric_limits<int>::max());
    QVERIFY(std::isfinite(store->avgDownSpeed()) && store->avgDownSpeed() >= 0);
    QCOMPARE(store->avgPingMs(), std::numeric_limits<int>::max());
    for (const QVariant &day : store->days())
        QVERIFY(day.toMap().value(u"down"_s).toDouble() >= 0);
    QCOMPARE(store->sessions().size(), 1);
    QVERIFY(store->sessions().constFirst().toMap().value(u"bytes"_s).toDouble() >= 9.2e18);

    // Recording on top of such a file, under the tunnel it names, neither wraps nor fails.
    store->onVpnState(u"connected"_s, {}, {});
    // Samples under tunnel T meet the saved counters; a drop to 0 and a climb back to the maximum
    // must not overflow the day's up.
    store->onTrafficSample(std::numeric_limits<qint64>::max(), 10, 0, 1e300, u"T"_s);
    store->onTrafficSample(0, 0, 0, 0, u"T"_s);
    store->onTrafficSample(std::numeric_limits<qint64>::max(), 20, 0, 0, u"T"_s);
    store->onPingSample(std::numeric_limits<int>::max());
    store->onVpnState(u"disconnected"_s, {}, {});
    QVERIFY(store->weekUp() >= 9.2e18);
    QCOMPARE(store->protectedSecondsWeek(), std::numeric_limits<int>::max());
    QCOMPARE(store->avgPingMs(), std::numeric_limits<int>::max());
}

// SQLite keeps 1e999 as an infinite real; a day or a session must not show it.
void StatsStoreTest::infiniteAmountsInAFileShowAsNothing()
{
    createSchema();
    // Today's up is plus infinity and down minus infinity; both show as 0.
    execute(u"INSERT INTO days VALUES('%1', 1e999, -1e999, 0, 0, 0, 0, 0)"_s.arg(dayText(0)));
    execute(u"INSERT INTO sessions(started_at, ended_at, up, down) VALUES('2026-03-09T10:00:00', "
            "'2026-03-09T11:00:00', 1e999, 1e308), ('2026-03-09T12:00:00', "
            "'2026-03-09T13:00:00', 1.7e308, 1.7e308)"_s);

    const auto store = makeStore();
    const QVariantMap today = store->days().constLast().toMap();
    QCOMPARE(today.value(u"up"_s).toDouble(), 0.0);
    QCOMPARE(today.value(u"down"_s).toDouble(), 0.0);
    QCOMPARE(store->sessions().size(), 2);
    // The newest session sums 1.7e308 + 1.7e308, which overflows and is capped at the largest
    // double.
    QCOMPARE(store->sessions().at(0).toMap().value(u"bytes"_s).toDouble(),
             std::numeric_limits<double>::max());
    // The other session's infinite up counts as nothing, leaving its 1e308 down.
    QCOMPARE(store->sessions().at(1).toMap().value(u"bytes"_s).toDouble(), 1e308);
}

void StatsStoreTest::keepsTheJournalOfAnExistingFile_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("onNetwork");
    QTest::addColumn<QString>("journal");
    QTest::newRow("a new file gets a log") << QString() << false << u"wal"_s;
    // An existing file keeps whatever journal it uses; a new one gets the write-ahead log.
    QTest::newRow("a rollback journal stays") << u"delete"_s << false << u"delete"_s;
    QTest::newRow("a log stays") << u"wal"_s << false << u"wal"_s;
    // A log needs memory shared between the programs using the file: not on a network.
    QTest::newRow("network: a new file gets the journal") << QString() << true << u"delete"_s;
    QTest::newRow("network: a journal stays") << u"delete"_s << true << u"delete"_s;
    QTest::newRow("network: a log goes back to the journal") << u"wal"_s << true << u"delete"_s;
}

void StatsStoreTest::keepsTheJournalOfAnExistingFile()
{
    QFETCH(QString, existing);
    QFETCH(bool, onNetwork);
    QFETCH(QString, journal);
    // The temporary folder itself must read as local.
    QVERIFY(!StatsStore::isOnNetworkFolder(m_folder->path()));
    QStringList checkedFolders;
    StatsStore::Platform networkCheck = platform();
    // Records every folder it is asked about; the store must ask once, about the history's folder.
    networkCheck.isNetworkFolder = [&](const QString &folder) {
        checkedFolders << folder;
        return onNetwork;
    };

    QByteArray header;
    if (!existing.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
        // Set before the first table, so the mode is written into the new file.
        execute(u"PRAGMA journal_mode=%1"_s.arg(existing));
        execute(u"CREATE TABLE days( date TEXT PRIMARY KEY, up INTEGER NOT NULL DEFAULT 0, "
                "down INTEGER NOT NULL DEFAULT 0, protected_seconds INTEGER NOT NULL DEFAULT 0, "
                "speed_sum REAL NOT NULL DEFAULT 0, speed_n INTEGER NOT NULL DEFAULT 0, ping_sum "
                "INTEGER NOT NULL DEFAULT 0, ping_n INTEGER NOT NULL DEFAULT 0)"_s);
        execute(u"INSERT INTO days(date, up) VALUES('%1', 5)"_s.arg(dayText(0)));
        QSqlDatabase::removeDatabase(u"inspect"_s);
        QFile file(databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header's first 20 bytes, taken with no connection open.
        header = file.read(20);
    }
    {
        const auto store = makeStore(std::move(networkCheck));
        QCOMPARE(store->journalMode(), journal);
        store->onVpnState(u"connected"_s, {}, {});
        store->onTrafficSample(1, 1, 0, 0);
        store->onVpnState(u"disconnected"_s, {}, {});
        if (!existing.isEmpty())
            QCOMPARE(store->weekUp(), 6.0);
    }
    QCOMPARE(checkedFolders, QStringList { QFileInfo(databasePath()).absolutePath() });
    // Only a log on a network folder has a reason to change the file's header.
    if (header.isEmpty() || existing != journal)
        return;
    // Bytes 18 and 19 say which journal the file uses; they must not have been rewritten.
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(20).mid(18, 2), header.mid(18, 2));
}

void StatsStoreTest::networkFileSystemsByName_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("network");
    // Network types include fuse and fuseblk and any of their dotted subtypes.
    for (const char *type : { "nfs",
                              "nfs4",
                              "cifs",
                              "smb3",
                              "smbfs",
                              "9p",
                              "coda",
                              "afs",
                              "ceph",
                              "gfs2",
                              "gfs2meta",
                              "ocfs2",
                              "gpfs",
                              "lustre",
                              "ibrix",
                              "ncpfs",
                              "fuse",
                              "fuseblk",
                              "fuse.sshfs",
                              "fuse.rclone",
                              "fuse.gvfsd-fuse",
                              "fuse.glusterfs",
                              "fuseblk.ntfs" })
        QTest::newRow(type) << QByteArray(type) << true;
    // Local ones, and control file systems whose names merely begin like a network one's.
    for (const char *type : { "ext4", "btrfs", "xfs", "tmpfs", "overlay", "vfat", "zfs", "nfsd",
                              "fusectl", "afs2", "" })
        QTest::newRow(*type ? type : "(none)") << QByteArray(type) << false;
}

void StatsStoreTest::networkFileSystemsByName()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, network);
    QCOMPARE(StatsStore::isNetworkFileSystem(type), network);
}

namespace {

// The first layout: sessions without offsets.
const QString firstSessions =
        u"CREATE TABLE sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT NOT NULL, "
        "ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, endpoint "
        "TEXT NOT NULL DEFAULT '', transport TEXT NOT NULL DEFAULT '')"_s;
const QString firstDays =
        u"CREATE TABLE days( date TEXT PRIMARY KEY, up INTEGER NOT NULL DEFAULT 0, down INTEGER "
        "NOT NULL DEFAULT 0, protected_seconds INTEGER NOT NULL DEFAULT 0, speed_sum REAL NOT "
        "NULL DEFAULT 0, speed_n INTEGER NOT NULL DEFAULT 0, ping_sum INTEGER NOT NULL DEFAULT 0, "
        "ping_n INTEGER NOT NULL DEFAULT 0)"_s;
// Holds at most one row, as the CHECK on id = 1 allows.
const QString tunnelCounters =
        u"CREATE TABLE tunnel_counters( id INTEGER PRIMARY KEY CHECK (id = 1), connected_since "
        "TEXT NOT NULL, session_id INTEGER NOT NULL, up INTEGER NOT NULL, down INTEGER NOT "
        "NULL)"_s;
const QString tunnelRow = u"INSERT INTO tunnel_counters VALUES(1, 'T', 1, 5, 7)"_s;
const QString startedOffset = u"ALTER TABLE sessions ADD COLUMN started_offset INTEGER"_s;
const QString endedOffset = u"ALTER TABLE sessions ADD COLUMN ended_offset INTEGER"_s;
// One day and one session dated the day before init's clock, so both fall in the week.
const QStringList history = {
    u"INSERT INTO days VALUES('2026-03-09', 5, 7, 1800, 20.0, 2, 30, 3)"_s,
    u"INSERT INTO sessions(started_at, ended_at, up, down, endpoint, transport) VALUES"
    "('2026-03-09T10:00:00', '2026-03-09T10:30:00', 5, 7, '127.0.0.1:1', 'tls')"_s,
};

} // namespace

// Files as the builds before the versions wrote them say version 0, whatever their layout;
// each opens with its history and is brought to the current version. A file of a later
// build is left untouched.
void StatsStoreTest::opensTheHistoryOfEveryVersion_data()
{
    QTest::addColumn<QStringList>("fixture"); // empty: a file of no bytes
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("zoned");
    QTest::addColumn<QString>("warning");
    // Read from the store so the rows stay right when a version is added.
    const int current = StatsStore::schemaVersion();
    const QStringList first = QStringList { firstSessions, firstDays } + history;
    const QStringList withCounters = first + QStringList { tunnelCounters, tunnelRow };
    // Every table and column the current schema has, but version 0, as earlier builds wrote.
    const QStringList today = withCounters + QStringList { startedOffset, endedOffset };

    QTest::newRow("the first layout") << first << 0 << true << current << true << QString();
    QTest::newRow("with the tunnel counters")
            << withCounters << 0 << true << current << true << QString();
    QTest::newRow("with the offsets too (as written until now)")
            << today << 0 << true << current << true << QString();
    QTest::newRow("an empty file") << QStringList() << 0 << true << current << true << QString();
    // Version 1 over the first layout: the later steps run from there.
    QTest::newRow("stopped after version 1") << first << 1 << true << current << true << QString();
    // A version below zero is handled like 0.
    QTest::newRow("a version below zero") << first << -3 << true << current << true << QString();
    // Half the offsets: the step that adds them fails as a whole and the file stays at 2.
    QTest::newRow("a step that fails")
            << withCounters + QStringList { startedOffset } << 0 << true << 2 << false
            << u"^StatsStore: cannot bring \".*\" to version 3 \".*duplicate column"_s;
    QTest::newRow("a newer version")
            << today + QStringList { u"CREATE TABLE later(x)"_s } << current + 1 << false
            << current + 1 << true << u"^StatsStore: cannot open \".*newer version"_s;
}

void StatsStoreTest::opensTheHistoryOfEveryVersion()
{
    QFETCH(QStringList, fixture);
    QFETCH(int, fileVersion);
    QFETCH(bool, opens);
    QFETCH(int, version);
    QFETCH(bool, zoned);
    QFETCH(QString, warning);

    QVERIFY(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
    if (fixture.isEmpty()) {
        QFile empty(databasePath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // std::as_const keeps the range-for from detaching the fetched list.
    for (const QString &statement : std::as_const(fixture))
        execute(statement);
    if (fileVersion != 0)
        execute(u"PRAGMA user_version = %1"_s.arg(fileVersion));
    // Whether the fixture had a saved tunnel counter, so an upgrade can be seen keeping it.
    const bool hadCounters = !rows(u"SELECT * FROM sqlite_master WHERE name = "
                                   "'tunnel_counters'"_s)
                                      .isEmpty();
    QSqlDatabase::removeDatabase(u"inspect"_s);
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = file.readAll();
    file.close();

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    {
        const auto store = makeStore();
        QCOMPARE(store->isOpen(), opens);
        // An empty file opens as a new history with no data.
        const bool hasHistory = opens && !fixture.isEmpty();
        QCOMPARE(store->hasData(), hasHistory);
        if (hasHistory) {
            QCOMPARE(store->weekUp(), 5.0);
            QCOMPARE(store->protectedSecondsWeek(), 1800);
            QCOMPARE(store->sessions().size(), 1);
        }
        if (opens) {
            QCOMPARE(rows(u"SELECT COUNT(*) FROM tunnel_counters"_s),
                     (QList<QVariantList> { { hadCounters ? 1 : 0 } }));
            // The file records as any other.
            m_now = m_now.addSecs(60);
            store->onVpnState(u"connected"_s, u"127.0.0.1:2"_s, u"tls"_s);
            m_now = m_now.addSecs(2);
            store->onTrafficSample(10, 20, 0, 0);
            store->onVpnState(u"disconnected"_s, {}, {});
            QCOMPARE(store->sessions().size(), hasHistory ? 2 : 1);
            // The new session's 10 up adds to the history's 5.
            QCOMPARE(store->weekUp(), hasHistory ? 15.0 : 10.0);
        }
    }

    if (!opens) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytesBefore);
        QVERIFY(!QFile::exists(databasePath() + u"-wal"_s));
        return;
    }
    // The file reports the version the upgrades reached.
    QCOMPARE(rows(u"PRAGMA user_version"_s), (QList<QVariantList> { { version } }));
    QCOMPARE(rows(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                  "('sessions', 'days', 'tunnel_counters') ORDER BY name"_s),
             (QList<QVariantList> { { u"days"_s }, { u"sessions"_s }, { u"tunnel_counters"_s } }));
    const QList<QVariantList> offsets = rows(
            u"SELECT COUNT(*) FROM pragma_table_info('sessions') WHERE name = 'ended_offset'"_s);
    QCOMPARE(offsets, (QList<QVariantList> { { zoned ? 1 : 0 } }));
    if (zoned) {
        // In a file with offsets, the session just recorded carries its start offset.
        QCOMPARE(rows(u"SELECT started_offset IS NOT NULL FROM sessions ORDER BY id DESC "
                      "LIMIT 1"_s),
                 (QList<QVariantList> { { 1 } }));
    }
}

QTEST_GUILESS_MAIN(StatsStoreTest)
#include "tst_statsstore.moc"
