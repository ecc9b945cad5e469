// What recording statistics costs the event loop: a realistic day of traffic and latency
// samples into a fresh file, then the weekly summary over a file holding 90 full days.
//
//   bench_statsstore [--hours H] [--days N] [--refreshes N]
//                    [--journal delete|wal|wal-normal] [--dir FOLDER]
//
// "wal-normal" is what the program uses: a write-ahead log whose commits skip their flush
// to disk (checkpoints still flush); "wal" flushes every commit; "delete" is SQLite's
// default rollback journal. The schema is the same in every mode.

#include "stats/statsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Command-line settings; the defaults match the parser's defaults in parseOptions, and an empty
// folder means the system temporary folder.
struct Options
{
    double hours = 8;
    int days = 90;
    int refreshes = 200;
    QString journal = u"wal-normal"_s;
    QString folder;
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Nearest rank without interpolation: the index is floor(fraction × n), clamped to n − 1. With 200
// values, 0.99 gives index 198 and 0.5 gives index 100. An empty set yields 0. It sorts a copy, so
// the caller's order stays.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

void printFigures(const QString &what, const std::vector<double> &milliseconds)
{
    // With no figures, max, median and p99 all print as zero rather than reading an empty vector.
    const double max =
            milliseconds.empty() ? 0 : *std::max_element(milliseconds.begin(), milliseconds.end());
    out() << u"%1: n=%2 median=%3 ms p99=%4 ms max=%5 ms"_s.arg(what)
                     .arg(milliseconds.size())
                     .arg(percentile(milliseconds, 0.5), 0, 'f', 3)
                     .arg(percentile(milliseconds, 0.99), 0, 'f', 3)
                     .arg(max, 0, 'f', 3)
          << Qt::endl;
}

// Puts the store's own connection in the journal mode asked for; the program itself
// runs with "wal-normal", the others are there to compare against.
void applyJournal(const StatsStore &store, const QString &journal)
{
    QSqlQuery pragma(QSqlDatabase::database(store.connectionName()));
    if (journal == u"delete"_s) {
        pragma.exec(u"PRAGMA journal_mode=DELETE"_s);
        pragma.exec(u"PRAGMA synchronous=FULL"_s);
        return;
    }
    // Any value other than exactly "delete" reaches WAL, and only exactly "wal" gets FULL, so an
    // unknown mode runs as wal-normal.
    pragma.exec(u"PRAGMA journal_mode=WAL"_s);
    pragma.exec(u"PRAGMA synchronous=%1"_s.arg(journal == u"wal"_s ? u"FULL"_s : u"NORMAL"_s));
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The store's clock returns `now`, which the loop moves 1.5 s per sample from 9:00 today. The
// store sees a simulated working day while each call is timed in real time. The default 8 hours
// gives 8 × 3600 / 1.5 = 19,200 traffic samples.
void recordADay(const Options &options, const QString &path)
{
    QDateTime now(QDate::currentDate(), QTime(9, 0));
    StatsStore::Platform platform;
    // Captured by reference; `now` is declared before the store, so it outlives it.
    platform.clock = [&now] {
        return now;
    };
    StatsStore store(path, std::move(platform));
    applyJournal(store, options.journal);

    store.onVpnState(u"connected"_s, u"127.0.0.1:51820"_s, u"tls"_s);
    const qint64 sampleCount = qint64(options.hours * 3600 / 1.5);
    std::vector<double> samples;
    std::vector<double> pings;
    samples.reserve(size_t(sampleCount));
    QRandomGenerator random(42);
    qint64 up = 0;
    qint64 down = 0;
    // The first ping is due at 10 s of simulated time. With 1.5 s steps it falls on sample 7, at
    // 10.5 s.
    qint64 nextPingAtMs = 10'000;
    for (qint64 i = 1; i <= sampleCount; ++i) {
        const qint64 elapsedMsSinceStart = i * 1500;
        // Each time is computed from the fixed start rather than added up, so no rounding
        // accumulates.
        now = QDateTime(QDate::currentDate(), QTime(9, 0)).addMSecs(elapsedMsSinceStart);
        // Deltas are bytes per 1.5 s step; dividing by 1.5 hands the store a per-second rate
        // alongside the running totals.
        const qint64 deltaUp = random.bounded(200'000);
        const qint64 deltaDown = random.bounded(3'000'000);
        up += deltaUp;
        down += deltaDown;
        // Only the store call is timed; random numbers and bookkeeping stay outside the
        // measurement.
        QElapsedTimer timer;
        timer.start();
        store.onTrafficSample(up, down, deltaUp / 1.5, deltaDown / 1.5);
        samples.push_back(elapsedMs(timer));

        if (elapsedMsSinceStart >= nextPingAtMs) {
            // Advancing by exactly 10 s gives one ping per 10 s window. Every window holds at
            // least one 1.5 s step, so 8 hours yields 2,880 pings.
            nextPingAtMs += 10'000;
            timer.start();
            store.onPingSample(20 + random.bounded(30));
            pings.push_back(elapsedMs(timer));
        }
    }
    QElapsedTimer timer;
    timer.start();
    // The closing state change is timed on its own; per the printed label, its figure includes the
    // refresh it causes.
    store.onVpnState(u"disconnected"_s, u"127.0.0.1:51820"_s, u"tls"_s);
    const double endMs = elapsedMs(timer);

    out() << u"journal=%1, a day of %2 h: %3 traffic samples, %4 pings"_s.arg(options.journal)
                     .arg(options.hours)
                     .arg(samples.size())
                     .arg(pings.size())
          << Qt::endl;
    printFigures(u"  traffic sample"_s, samples);
    printFigures(u"  ping sample"_s, pings);
    // Samples are committed in batches, so a few carry the commit: the sum is the cost.
    double totalMs = 0;
    for (const std::vector<double> *figures : { &samples, &pings })
        for (double ms : *figures)
            totalMs += ms;
    // Zero hours prints 0 instead of dividing by zero.
    out() << u"  all samples: %1 ms per hour of recording"_s.arg(
                     options.hours > 0 ? totalMs / options.hours : 0.0, 0, 'f', 1)
          << Qt::endl;
    out() << u"  session end (with refresh): %1 ms"_s.arg(endMs, 0, 'f', 3) << Qt::endl;
}

// Builds history straight in SQL on a separate connection named "fill", inside one transaction,
// rather than through the store's sample path. The store is created first only so its tables
// exist.
void fillHistory(const QString &path, int dayCount)
{
    {
        // The braces destroy the store before the second connection opens the file.
        StatsStore schema(path); // creates the tables
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
    db.setDatabaseName(path);
    db.open();
    db.transaction();
    QSqlQuery day(db);
    day.prepare(u"INSERT OR REPLACE INTO days VALUES(?, ?, ?, ?, ?, ?, ?, ?)"_s);
    QSqlQuery session(db);
    session.prepare(u"INSERT INTO sessions(started_at, ended_at, up, down, endpoint, transport) "
                    "VALUES(?, ?, ?, ?, '127.0.0.1:51820', 'tls')"_s);
    const QDate today = QDate::currentDate();
    // Inclusive of today, so 90 days before gives 91 rows; refreshHistory prints days + 1 for this
    // reason.
    for (int offset = -dayCount; offset <= 0; ++offset) {
        const QDate date = today.addDays(offset);
        // A full day of the recording above, and four sessions.
        day.addBindValue(date.toString(Qt::ISODate));
        day.addBindValue(qint64(1'900'000'000));
        day.addBindValue(qint64(28'800'000'000));
        // 28,800, 19,200 and 2,880 are the values recordADay produces for its default 8 hours:
        // seconds, traffic samples and pings.
        day.addBindValue(28'800);
        day.addBindValue(19'200 * 1'000'000.0);
        day.addBindValue(19'200);
        day.addBindValue(2'880 * 35);
        day.addBindValue(2'880);
        day.exec();
        // Four two-hour sessions per day, whose byte counts sum to the day row's totals: 4 ×
        // 475,000,000 = 1,900,000,000.
        for (int hour : { 8, 12, 16, 20 }) {
            const QDateTime start(date, QTime(hour, 0));
            session.addBindValue(start.toString(Qt::ISODate));
            session.addBindValue(start.addSecs(7200).toString(Qt::ISODate));
            session.addBindValue(qint64(475'000'000));
            session.addBindValue(qint64(7'200'000'000));
            session.exec();
        }
    }
    db.commit();
    db.close();
    // The handle is released before removeDatabase; Qt warns when a connection being removed is
    // still referenced.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"fill"_s);
}

void refreshHistory(const Options &options, const QString &path)
{
    fillHistory(path, options.days);
    QElapsedTimer timer;
    timer.start();
    // The open is timed before applyJournal runs, so the open figure is not taken in the requested
    // journal mode.
    StatsStore store(path);
    const double openMs = elapsedMs(timer);
    applyJournal(store, options.journal);

    std::vector<double> refreshes;
    for (int i = 0; i < options.refreshes; ++i) {
        timer.start();
        store.refresh();
        refreshes.push_back(elapsedMs(timer));
    }
    out() << u"journal=%1, history of %2 days and %3 sessions:"_s.arg(options.journal)
                     .arg(options.days + 1)
                     .arg((options.days + 1) * 4)
          << Qt::endl;
    out() << u"  open (schema, purge, refresh): %1 ms"_s.arg(openMs, 0, 'f', 3) << Qt::endl;
    printFigures(u"  refresh"_s, refreshes);
}

Options parseOptions(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ u"hours"_s, u"Hours of recording."_s, u"H"_s, u"8"_s });
    parser.addOption({ u"days"_s, u"Days of history before today."_s, u"N"_s, u"90"_s });
    parser.addOption({ u"refreshes"_s, u"Timed refreshes."_s, u"N"_s, u"200"_s });
    parser.addOption({ u"journal"_s, u"delete, wal or wal-normal (the program's)."_s, u"MODE"_s,
                       u"wal-normal"_s });
    parser.addOption({ u"dir"_s, u"Folder for the database files."_s, u"FOLDER"_s });
    parser.process(application);

    Options options;
    // Negative hours and days clamp to zero, and refreshes to at least one. The journal text is
    // not checked; applyJournal's fallthrough decides its meaning.
    options.hours = std::max(0.0, parser.value(u"hours"_s).toDouble());
    options.days = std::max(0, parser.value(u"days"_s).toInt());
    options.refreshes = std::max(1, parser.value(u"refreshes"_s).toInt());
    options.journal = parser.value(u"journal"_s);
    options.folder = parser.value(u"dir"_s);
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const Options options = parseOptions(application);
    // QTemporaryDir fills in the XXXXXX and deletes the folder, with both databases, when main
    // returns.
    QTemporaryDir folder(options.folder.isEmpty() ? QDir::tempPath() + u"/bench-stats-XXXXXX"_s
                                                  : options.folder + u"/bench-stats-XXXXXX"_s);
    if (!folder.isValid()) {
        out() << "cannot make a temporary folder" << Qt::endl;
        return 1;
    }
    // Each phase uses its own file, so the day's recording never mixes with the filled history.
    recordADay(options, folder.filePath(u"day.db"_s));
    refreshHistory(options, folder.filePath(u"history.db"_s));
    return 0;
}
