#include "stats/statsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString dateText(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(Qt::ISODate);
}

// The text columns are NOT NULL, and a null QString binds as NULL: a pipe client that has
// not yet heard of a server would otherwise make the session insert fail.
QString notNull(const QString &text)
{
    return text.isNull() ? QString(0, QChar()) : text;
}

// A counter that moved backwards started again, so all of its new value is new traffic.
qint64 counterDelta(qint64 previous, qint64 current)
{
    return current < previous ? current : current - previous;
}

} // namespace

StatsStore::StatsStore(const QString &databasePath, Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_connectionName(u"stats-"_s + QUuid::createUuid().toString(QUuid::Id128))
{
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    open(databasePath);
    if (!m_isOpen)
        return;
    createSchema();
    purgeOld();
    refresh();
}

StatsStore::~StatsStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

qint64 StatsStore::byteCount(double bytes)
{
    if (!(bytes > 0))
        return 0;
    // 2^63 itself is already out of range, so compare against it exclusively.
    constexpr double limit = 9223372036854775808.0;
    if (bytes >= limit)
        return std::numeric_limits<qint64>::max();
    return qint64(bytes);
}

QDateTime StatsStore::now() const
{
    const QDateTime reading = m_clock ? m_clock() : QDateTime::currentDateTime();
    // Stored texts are local date-times without a zone suffix, whatever the clock gives.
    return reading.toLocalTime();
}

QSqlDatabase StatsStore::database() const
{
    return QSqlDatabase::database(m_connectionName, true);
}

QSqlQuery StatsStore::run(const QString &statement, const QVariantList &values) const
{
    QSqlQuery query(database());
    if (!query.prepare(statement))
        return query;
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

void StatsStore::open(const QString &databasePath)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    db.setDatabaseName(databasePath);
    // Qt's default waits five seconds per statement on a file another program has
    // locked, which would freeze the window; a locked file loses a sample instead.
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(lockWaitMs));
    m_isOpen = db.open();
    if (!m_isOpen) {
        qWarning() << "StatsStore: cannot open" << databasePath << db.lastError().text();
        return;
    }
    // A sample commits two or three writes every 1.5 s. With the rollback journal each
    // one syncs the disk several times (4 ms at the 99th percentile, and the process
    // wakes for every sync); with a write-ahead log a sample costs well under 1 ms and
    // the disk is synced only at checkpoints. A commit is still atomic: a crash loses at
    // most the last samples, never the history. Where the file cannot take a log (a
    // network share, or another program holding it locked), SQLite keeps its journal.
    QSqlQuery pragma(db);
    pragma.exec(u"PRAGMA journal_mode=WAL"_s);
    pragma.exec(u"PRAGMA synchronous=NORMAL"_s);
}

void StatsStore::createSchema()
{
    run(u"CREATE TABLE IF NOT EXISTS sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "started_at TEXT NOT NULL, ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, down INTEGER "
        "NOT NULL DEFAULT 0, endpoint TEXT NOT NULL DEFAULT '', transport TEXT NOT NULL "
        "DEFAULT '')"_s);
    run(u"CREATE TABLE IF NOT EXISTS days( date TEXT PRIMARY KEY, up INTEGER NOT NULL DEFAULT "
        "0, down INTEGER NOT NULL DEFAULT 0, protected_seconds INTEGER NOT NULL DEFAULT 0, "
        "speed_sum REAL NOT NULL DEFAULT 0, speed_n INTEGER NOT NULL DEFAULT 0, ping_sum "
        "INTEGER NOT NULL DEFAULT 0, ping_n INTEGER NOT NULL DEFAULT 0)"_s);
}

void StatsStore::purgeOld()
{
    const QString cutoff = dateText(now().date().addDays(-retentionDays));
    run(u"DELETE FROM days WHERE date < ?"_s, { cutoff });
    run(u"DELETE FROM sessions WHERE started_at < ?"_s, { cutoff });
}

void StatsStore::addDay(const QString &date, qint64 up, qint64 down, int protectedSeconds,
                        double speed, bool hasSpeed, int pingMs, bool hasPing)
{
    run(u"INSERT OR IGNORE INTO days(date) VALUES(?)"_s, { date });
    run(u"UPDATE days SET up = up + ?, down = down + ?, protected_seconds = protected_seconds "
        "+ ?, speed_sum = speed_sum + ?, speed_n = speed_n + ?, ping_sum = ping_sum + ?, "
        "ping_n = ping_n + ? WHERE date = ?"_s,
        { up, down, protectedSeconds, hasSpeed ? speed : 0.0, hasSpeed ? 1 : 0,
          hasPing ? pingMs : 0, hasPing ? 1 : 0, date });
}

void StatsStore::onVpnState(const QString &state, const QString &endpoint, const QString &transport)
{
    if (!m_isOpen)
        return;
    if (state == "connected"_L1) {
        if (m_sessionId >= 0)
            settleSessionServer(endpoint, transport);
        else
            startSession(endpoint, transport);
        return;
    }
    if (m_sessionId < 0 || state == "reconnecting"_L1)
        return;
    endSession();
}

void StatsStore::startSession(const QString &endpoint, const QString &transport)
{
    const QSqlQuery insert =
            run(u"INSERT INTO sessions(started_at, endpoint, transport) VALUES(?, ?, ?)"_s,
                { dateTimeText(now()), notNull(endpoint), notNull(transport) });
    const QVariant id = insert.isActive() ? insert.lastInsertId() : QVariant();
    m_sessionId = id.isValid() ? id.toLongLong() : -1;
    m_lastUp = 0;
    m_lastDown = 0;
    m_lastSampleAt = now();
    m_sessionEndpoint = endpoint;
    m_sessionTransport = transport;
    m_sessionHasTraffic = false;
}

// The pipe client announces a new state before the endpoint of the same report, so the
// row opened on "connected" may name the previous server; the notification that follows
// carries the right one, and nothing but that report can come before the first traffic.
void StatsStore::settleSessionServer(const QString &endpoint, const QString &transport)
{
    if (m_sessionHasTraffic)
        return;
    if (endpoint == m_sessionEndpoint && transport == m_sessionTransport)
        return;
    run(u"UPDATE sessions SET endpoint = ?, transport = ? WHERE id = ?"_s,
        { notNull(endpoint), notNull(transport), m_sessionId });
    m_sessionEndpoint = endpoint;
    m_sessionTransport = transport;
}

void StatsStore::endSession()
{
    run(u"UPDATE sessions SET ended_at = ? WHERE id = ?"_s, { dateTimeText(now()), m_sessionId });
    m_sessionId = -1;
    refresh();
}

int StatsStore::takeProtectedSeconds(const QDateTime &sampleAt)
{
    if (!m_lastSampleAt.isValid()) {
        m_lastSampleAt = sampleAt;
        return 0;
    }
    const qint64 elapsedMs = m_lastSampleAt.msecsTo(sampleAt);
    const qint64 seconds = elapsedMs / 1000;
    if (elapsedMs < 0 || seconds > maxSecondsPerSample) {
        m_lastSampleAt = sampleAt;
        return elapsedMs < 0 ? 0 : maxSecondsPerSample;
    }
    // Samples come every 1.5 s: the part of a second left over is carried to the next
    // sample instead of dropped, which would lose a third of the protected time.
    m_lastSampleAt = m_lastSampleAt.addMSecs(seconds * 1000);
    return int(seconds);
}

void StatsStore::onTrafficSample(qlonglong up, qlonglong down, double upSpeed, double downSpeed)
{
    Q_UNUSED(upSpeed);
    if (!m_isOpen || m_sessionId < 0)
        return;

    // A negative counter is nonsense from the peer; reading it as zero keeps every
    // delta positive, so recorded traffic never shrinks.
    up = qMax<qint64>(0, up);
    down = qMax<qint64>(0, down);
    const qint64 deltaUp = counterDelta(m_lastUp, up);
    const qint64 deltaDown = counterDelta(m_lastDown, down);
    m_lastUp = up;
    m_lastDown = down;

    const QDateTime sampleAt = now();
    const int seconds = takeProtectedSeconds(sampleAt);

    // An infinite speed would poison the weekly average for as long as the day row lives.
    const bool hasSpeed = std::isfinite(downSpeed) && downSpeed > 0.0;
    addDay(dateText(sampleAt.date()), deltaUp, deltaDown, seconds, downSpeed, hasSpeed, 0, false);
    run(u"UPDATE sessions SET up = up + ?, down = down + ? WHERE id = ?"_s,
        { deltaUp, deltaDown, m_sessionId });
    m_sessionHasTraffic = true;
}

void StatsStore::onPingSample(int ms)
{
    if (!m_isOpen || m_sessionId < 0 || ms < 0)
        return;
    addDay(dateText(now().date()), 0, 0, 0, 0.0, false, ms, true);
}

void StatsStore::refresh()
{
    if (!m_isOpen)
        return;
    const QDate today = now().date();

    m_weekDown = 0;
    m_weekUp = 0;
    m_avgDownSpeed = 0;
    m_protectedSecondsWeek = 0;
    m_avgPingMs = -1;
    m_days.clear();
    m_sessions.clear();

    readWeekTotals(dateText(today.addDays(-(summaryDays - 1))));
    readDayEntries(today);
    readHasData();
    readRecentSessions();
    m_countedUp = m_sessionId >= 0 ? double(m_lastUp) : 0;
    m_countedDown = m_sessionId >= 0 ? double(m_lastDown) : 0;
    emit statsChanged();
}

void StatsStore::readWeekTotals(const QString &windowStart)
{
    QSqlQuery totals =
            run(u"SELECT COALESCE(SUM(up),0), COALESCE(SUM(down),0), "
                "COALESCE(SUM(protected_seconds),0), COALESCE(SUM(speed_sum),0), "
                "COALESCE(SUM(speed_n),0), COALESCE(SUM(ping_sum),0), COALESCE(SUM(ping_n),0) "
                "FROM days WHERE date >= ?"_s,
                { windowStart });
    if (!totals.next())
        return;
    m_weekUp = totals.value(0).toDouble();
    m_weekDown = totals.value(1).toDouble();
    m_protectedSecondsWeek = totals.value(2).toInt();
    const double speedSamples = totals.value(4).toDouble();
    if (speedSamples > 0)
        m_avgDownSpeed = totals.value(3).toDouble() / speedSamples;
    const int pingSamples = totals.value(6).toInt();
    if (pingSamples > 0)
        m_avgPingMs = int(totals.value(5).toDouble() / pingSamples);
}

void StatsStore::readDayEntries(const QDate &today)
{
    for (int offset = -(summaryDays - 1); offset <= 0; ++offset) {
        const QString date = dateText(today.addDays(offset));
        QVariantMap entry { { u"date"_s, date }, { u"down"_s, 0.0 }, { u"up"_s, 0.0 } };
        QSqlQuery day = run(u"SELECT up, down FROM days WHERE date = ?"_s, { date });
        if (day.next()) {
            entry[u"up"_s] = day.value(0).toDouble();
            entry[u"down"_s] = day.value(1).toDouble();
        }
        m_days.append(entry);
    }
}

void StatsStore::readHasData()
{
    QSqlQuery anyDay = run(u"SELECT 1 FROM days LIMIT 1"_s);
    m_hasData = anyDay.next();
}

void StatsStore::readRecentSessions()
{
    QSqlQuery recent = run(u"SELECT started_at, ended_at, up, down FROM sessions WHERE "
                           "ended_at IS NOT NULL AND ended_at != '' ORDER BY started_at DESC "
                           "LIMIT %1"_s.arg(listedSessions));
    while (recent.next()) {
        const QDateTime start = QDateTime::fromString(recent.value(0).toString(), Qt::ISODate);
        const QDateTime end = QDateTime::fromString(recent.value(1).toString(), Qt::ISODate);
        if (!start.isValid() || !end.isValid())
            continue;
        const qint64 seconds =
                std::clamp<qint64>(start.secsTo(end), 0, std::numeric_limits<int>::max());
        m_sessions.append(QVariantMap {
                { u"startedAt"_s, dateTimeText(start) },
                { u"seconds"_s, int(seconds) },
                { u"bytes"_s, recent.value(2).toDouble() + recent.value(3).toDouble() },
        });
    }
}
