#include "stats/statsstore.h"

#include "ipc/vpnstate.h"
#include "settings/privatefile.h"
#include "stats/statsschema.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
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

// A stored offset from UTC, when it is one (a file made before offsets were kept has none).
bool isOffset(const QVariant &offset)
{
    constexpr qint64 maxOffsetSeconds = 18 * 3600;
    const qint64 seconds = offset.toLongLong();
    return !offset.isNull() && seconds >= -maxOffsetSeconds && seconds <= maxOffsetSeconds;
}

// A stored local date-time with its offset, as one instant.
QDateTime instantOf(const QVariant &text, const QVariant &offset)
{
    const QDateTime asUtc = QDateTime::fromString(text.toString() + u'Z', Qt::ISODate);
    return asUtc.addSecs(-offset.toLongLong());
}

// Dates as the history stores them; anything else in the column is not a date.
const QString datePattern = u"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"_s;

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

// Sums of counts that are never negative; a hostile peer or file must not make them wrap.
qint64 saturatingAdd(qint64 sum, qint64 amount)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    return amount > max - sum ? max : sum + amount;
}

// A count read back from the file, which another program may have written anything into.
qint64 storedCount(const QVariant &value)
{
    return qMax<qint64>(0, value.toLongLong());
}

// An amount of bytes read back from the file for the screen: a foreign file may hold a
// negative one or an infinite real (1e999), and neither can be shown.
double shownAmount(const QVariant &value)
{
    const double amount = value.toDouble();
    return std::isfinite(amount) && amount > 0 ? amount : 0.0;
}

double shownSum(const QVariant &first, const QVariant &second)
{
    const double sum = shownAmount(first) + shownAmount(second);
    return std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
}

// A figure for a property of type int, from a sum that may be anything.
int boundedInt(double value)
{
    if (!(value > 0))
        return 0;
    constexpr double max = std::numeric_limits<int>::max();
    return value >= max ? std::numeric_limits<int>::max() : int(value);
}

} // namespace

// None of them gives SQLite the memory shared between programs that a log needs. FUSE
// counts whatever serves it (sshfs, rclone, gvfs, glusterfs, ntfs-3g's fuseblk): the kernel
// cannot tell a local one from a remote one either.
bool StatsStore::isNetworkFileSystem(QByteArrayView type)
{
    static constexpr QByteArrayView networkTypes[] = {
        "nfs",  "nfs4",     "cifs",  "smb3", "smbfs",  "9p",    "coda",  "afs",  "ceph",
        "gfs2", "gfs2meta", "ocfs2", "gpfs", "lustre", "ibrix", "ncpfs", "fuse", "fuseblk",
    };
    if (type.startsWith("fuse.") || type.startsWith("fuseblk."))
        return true;
    return std::find(std::begin(networkTypes), std::end(networkTypes), type) !=
            std::end(networkTypes);
}

int StatsStore::schemaVersion()
{
    return StatsSchema::currentVersion();
}

StatsStore::StatsStore(const QString &databasePath, QObject *parent)
    : StatsStore(databasePath, Platform(), parent)
{
}

StatsStore::StatsStore(const QString &databasePath, Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_connectionName(u"stats-"_s + QUuid::createUuid().toString(QUuid::Id128))
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(commitDeadline);
    connect(&m_commitTimer, &QTimer::timeout, this, &StatsStore::commitPending);
    open(databasePath);
    if (!m_isOpen)
        return;
    migrate();
    purgeOld();
    refresh();
}

StatsStore::~StatsStore()
{
    // The program's way out (quit, log-out, update) ends here: nothing pending is lost.
    commitPending();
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
    // Stored texts are local date-times without a zone suffix, whatever the clock gives.
    return m_platform.clock().toLocalTime();
}

qint64 StatsStore::elapsedNow() const
{
    return m_platform.elapsedClock();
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

// The history is private: its folder and file are the user's alone, and a link into
// another user's files (a program run by root under a borrowed HOME) is not followed.
// SQLite gives its log and journal the file's own mode.
void StatsStore::open(const QString &databasePath)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    const PrivateFile::Verdict verdict =
            PrivateFile::prepare(databasePath, { -1, { u"-wal"_s, u"-shm"_s, u"-journal"_s } });
    if (!verdict.usable) {
        qWarning() << "StatsStore: cannot open" << databasePath << verdict.reason;
        return;
    }
    db.setDatabaseName(databasePath);
    // Qt's default waits five seconds per statement on a file another program has
    // locked, which would freeze the window; a locked file loses a sample instead.
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(lockWaitMs));
    m_isOpen = db.open();
    if (!m_isOpen) {
        qWarning() << "StatsStore: cannot open" << databasePath << db.lastError().text();
        return;
    }
    if (isNewerFile()) {
        db.close();
        m_isOpen = false;
        return;
    }
    chooseJournal(databasePath);
}

// A history that a later build has reshaped is left as it is, not even its journal
// changed: this build cannot tell what writing into it would break, and the later build
// reads it again when it comes back.
bool StatsStore::isNewerFile()
{
    const std::optional<int> version = StatsSchema::fileVersion(database());
    if (!version || *version <= StatsSchema::currentVersion())
        return false;
    qWarning() << "StatsStore: cannot open" << database().databaseName()
               << u"written by a newer version of the program (history version %1, this one "
                  "knows %2)"_s.arg(*version)
                          .arg(StatsSchema::currentVersion());
    return true;
}

// A new file on a local disk gets a write-ahead log: a commit then costs well under a
// millisecond on the GUI thread and syncs the disk only at checkpoints, where the rollback
// journal syncs several times per commit. An existing file keeps the journal it has, so
// its header is not rewritten: with commits batched, the rollback journal costs one
// commit every few seconds. A log does not work on a network file system, so a file there
// uses the rollback journal, whatever made it.
void StatsStore::chooseJournal(const QString &databasePath)
{
    QSqlDatabase db = database();
    QSqlQuery pragma(db);
    const bool isNew = pragma.exec(u"PRAGMA page_count"_s) && pragma.next() &&
            pragma.value(0).toLongLong() == 0;
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (m_platform.isNetworkFolder(folder)) {
        if (journalMode() == u"wal"_s)
            pragma.exec(u"PRAGMA journal_mode=DELETE"_s);
    } else if (isNew) {
        pragma.exec(u"PRAGMA journal_mode=WAL"_s);
    }
    // Safe with a log (a crash cannot corrupt it, the last commits may be lost); the
    // rollback journal keeps SQLite's full syncs.
    if (journalMode() == u"wal"_s)
        pragma.exec(u"PRAGMA synchronous=NORMAL"_s);
}

QString StatsStore::journalMode() const
{
    if (!m_isOpen)
        return {};
    QSqlQuery pragma(database());
    if (!pragma.exec(u"PRAGMA journal_mode"_s) || !pragma.next())
        return {};
    return pragma.value(0).toString().toLower();
}

// A file unreadable now (damaged, locked by another program) is brought up to date the
// next time it opens; until then the statements that need what it lacks fail, and the
// samples they carry are lost, never the history.
void StatsStore::migrate()
{
    const QSqlDatabase db = database();
    // Below zero is no version this program ever wrote: one of the earliest layouts.
    const int version = std::max(0, StatsSchema::fileVersion(db).value_or(0));
    if (version < StatsSchema::currentVersion())
        StatsSchema::migrate(db, version);
    m_hasZoneColumns = StatsSchema::hasZoneColumns(db);
}

// The day retention counts back from: today, or the newest date the history holds when
// that is earlier. A clock set into the future then removes nothing that the history's
// own latest day keeps, and no row is removed for lying after today.
QDate StatsStore::purgeReference() const
{
    const QString today = dateText(now().date());
    QSqlQuery newest = run(u"SELECT MAX(d) FROM (SELECT MAX(date) AS d FROM days WHERE date "
                           "GLOB ? UNION ALL SELECT MAX(substr(started_at, 1, 10)) FROM "
                           "sessions WHERE started_at GLOB ?)"_s,
                           { datePattern, datePattern + u'*' });
    if (!newest.next() || newest.value(0).isNull())
        return {};
    const QString newestDate = newest.value(0).toString();
    return QDate::fromString(std::min(today, newestDate), Qt::ISODate);
}

void StatsStore::purgeOld()
{
    const QDate reference = purgeReference();
    if (!reference.isValid())
        return;
    const QString cutoff = dateText(reference.addDays(-retentionDays));
    run(u"DELETE FROM days WHERE date < ?"_s, { cutoff });
    run(u"DELETE FROM sessions WHERE started_at < ?"_s, { cutoff });
}

void StatsStore::addDay(const QString &date, qint64 up, qint64 down, int protectedSeconds,
                        double speed, bool hasSpeed, int pingMs, bool hasPing)
{
    PendingDay &day = m_pendingDays[date];
    day.up = saturatingAdd(day.up, up);
    day.down = saturatingAdd(day.down, down);
    day.protectedSeconds = saturatingAdd(day.protectedSeconds, qMax(0, protectedSeconds));
    if (hasSpeed) {
        day.speedSum += speed;
        day.speedCount = saturatingAdd(day.speedCount, 1);
    }
    if (hasPing) {
        day.pingSum = saturatingAdd(day.pingSum, qMax(0, pingMs));
        day.pingCount = saturatingAdd(day.pingCount, 1);
    }
    notePending();
}

// Commits once the batch has waited long enough by the store's clock; the timer only
// catches a batch that no later sample completes (the daemon fell silent).
void StatsStore::notePending()
{
    const QDateTime sampleAt = now();
    if (!m_batchStartedAt.isValid()) {
        m_batchStartedAt = sampleAt;
        m_commitTimer.start();
    }
    const qint64 waitedMs = m_batchStartedAt.msecsTo(sampleAt);
    if (waitedMs < 0 || waitedMs >= m_platform.commitInterval.count())
        commitPending();
}

void StatsStore::commitPending()
{
    if (!m_isOpen || !m_batchStartedAt.isValid())
        return;
    QSqlDatabase db = database();
    if (!db.transaction())
        return; // kept for the next commit
    if (!writePending() || !db.commit()) {
        db.rollback();
        return;
    }
    m_pendingDays.clear();
    m_pendingSessionUp = 0;
    m_pendingSessionDown = 0;
    m_batchStartedAt = QDateTime();
    m_commitTimer.stop();
}

bool StatsStore::writePending()
{
    for (auto day = m_pendingDays.cbegin(); day != m_pendingDays.cend(); ++day) {
        const PendingDay &sums = day.value();
        if (!run(u"INSERT OR IGNORE INTO days(date) VALUES(?)"_s, { day.key() }).isActive())
            return false;
        if (!run(u"UPDATE days SET up = up + ?, down = down + ?, protected_seconds = "
                 "protected_seconds + ?, speed_sum = speed_sum + ?, speed_n = speed_n + ?, "
                 "ping_sum = ping_sum + ?, ping_n = ping_n + ? WHERE date = ?"_s,
                 { sums.up, sums.down, sums.protectedSeconds, sums.speedSum, sums.speedCount,
                   sums.pingSum, sums.pingCount, day.key() })
                     .isActive())
            return false;
    }
    if (m_sessionId < 0)
        return true;
    if ((m_pendingSessionUp || m_pendingSessionDown) &&
        !run(u"UPDATE sessions SET up = up + ?, down = down + ? WHERE id = ?"_s,
             { m_pendingSessionUp, m_pendingSessionDown, m_sessionId })
                 .isActive())
        return false;
    // The counters go with the bytes they account for, in the same transaction.
    if (m_tunnelKnown && !m_tunnelStart.isEmpty() &&
        !run(u"INSERT OR REPLACE INTO tunnel_counters(id, connected_since, session_id, up, "
             "down) VALUES(1, ?, ?, ?, ?)"_s,
             { m_tunnelStart, m_sessionId, m_lastUp, m_lastDown })
                 .isActive())
        return false;
    return true;
}

void StatsStore::onVpnState(const QString &state, const QString &endpoint, const QString &transport)
{
    if (!m_isOpen)
        return;
    if (state != m_lastState) {
        m_lastState = state;
        commitPending();
    }
    if (state == VpnState::connected) {
        if (m_sessionId >= 0)
            settleSessionServer(endpoint, transport);
        else
            startSession(endpoint, transport);
        return;
    }
    if (m_sessionId < 0 || state == VpnState::reconnecting)
        return;
    endSession();
}

void StatsStore::startSession(const QString &endpoint, const QString &transport)
{
    const QDateTime startedAt = now();
    const QSqlQuery insert = m_hasZoneColumns
            ? run(u"INSERT INTO sessions(started_at, started_offset, endpoint, transport) "
                  "VALUES(?, ?, ?, ?)"_s,
                  { dateTimeText(startedAt), startedAt.offsetFromUtc(), notNull(endpoint),
                    notNull(transport) })
            : run(u"INSERT INTO sessions(started_at, endpoint, transport) VALUES(?, ?, ?)"_s,
                  { dateTimeText(startedAt), notNull(endpoint), notNull(transport) });
    const QVariant id = insert.isActive() ? insert.lastInsertId() : QVariant();
    m_sessionId = id.isValid() ? id.toLongLong() : -1;
    m_lastUp = 0;
    m_lastDown = 0;
    m_lastSampleAt = now();
    m_lastSampleElapsed = elapsedNow();
    m_sessionEndpoint = endpoint;
    m_sessionTransport = transport;
    m_sessionHasTraffic = false;
    m_tunnelStart.clear();
    m_tunnelKnown = false;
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
    commitPending();
    const QDateTime endedAt = now();
    if (m_hasZoneColumns)
        run(u"UPDATE sessions SET ended_at = ?, ended_offset = ? WHERE id = ?"_s,
            { dateTimeText(endedAt), endedAt.offsetFromUtc(), m_sessionId });
    else
        run(u"UPDATE sessions SET ended_at = ? WHERE id = ?"_s,
            { dateTimeText(endedAt), m_sessionId });
    // The tunnel is over: no later interface can resume it.
    run(u"DELETE FROM tunnel_counters"_s);
    m_sessionId = -1;
    m_tunnelStart.clear();
    m_tunnelKnown = false;
    refresh();
}

// The daemon's counters are cumulative per tunnel session, named by its start. A new
// start under the same recorded session (the daemon reconnected) means the counters began
// again from zero. A start that appears where none was known is the same tunnel.
void StatsStore::followTunnel(const QString &connectedSince)
{
    if (!m_tunnelKnown) {
        m_tunnelKnown = true;
        m_tunnelStart = connectedSince;
        if (!connectedSince.isEmpty())
            resumeRecordedTunnel(connectedSince);
        return;
    }
    if (connectedSince == m_tunnelStart || connectedSince.isEmpty())
        return;
    if (!m_tunnelStart.isEmpty()) {
        m_lastUp = 0;
        m_lastDown = 0;
    }
    m_tunnelStart = connectedSince;
}

// An interface that ran earlier under this same tunnel has committed its bytes up to the
// counters it stored with them: this one goes on from there and in that session's row,
// so each byte counts once, including those moved while no interface ran.
void StatsStore::resumeRecordedTunnel(const QString &connectedSince)
{
    QSqlQuery stored = run(u"SELECT t.session_id, t.up, t.down FROM tunnel_counters t JOIN "
                           "sessions s ON s.id = t.session_id WHERE t.id = 1 AND "
                           "t.connected_since = ? AND s.ended_at IS NULL"_s,
                           { connectedSince });
    if (!stored.next())
        return;
    const qint64 recordedSession = stored.value(0).toLongLong();
    m_lastUp = storedCount(stored.value(1));
    m_lastDown = storedCount(stored.value(2));
    if (recordedSession == m_sessionId)
        return;
    // The row this start opened holds nothing yet; the earlier one has the real start.
    run(u"DELETE FROM sessions WHERE id = ?"_s, { m_sessionId });
    m_sessionId = recordedSession;
}

// Counts only time that both clocks saw pass: the system clock set forward adds nothing
// the monotonic clock did not count, and set back it adds nothing at all.
int StatsStore::takeProtectedSeconds(const QDateTime &sampleAt, qint64 sampleElapsed)
{
    if (!m_lastSampleAt.isValid()) {
        m_lastSampleAt = sampleAt;
        m_lastSampleElapsed = sampleElapsed;
        return 0;
    }
    const qint64 elapsedMs =
            std::min(m_lastSampleAt.msecsTo(sampleAt), sampleElapsed - m_lastSampleElapsed);
    const qint64 seconds = elapsedMs / 1000;
    if (elapsedMs < 0 || seconds > maxSecondsPerSample) {
        m_lastSampleAt = sampleAt;
        m_lastSampleElapsed = sampleElapsed;
        return elapsedMs < 0 ? 0 : maxSecondsPerSample;
    }
    // Samples come every 1.5 s: the part of a second left over is carried to the next
    // sample instead of dropped, which would lose a third of the protected time.
    m_lastSampleAt = m_lastSampleAt.addMSecs(seconds * 1000);
    m_lastSampleElapsed += seconds * 1000;
    return int(seconds);
}

void StatsStore::onTrafficSample(qlonglong up, qlonglong down, double upSpeed, double downSpeed,
                                 const QString &connectedSince)
{
    Q_UNUSED(upSpeed);
    if (!m_isOpen || m_sessionId < 0)
        return;
    followTunnel(connectedSince);

    // A negative counter is nonsense from the peer; reading it as zero keeps every
    // delta positive, so recorded traffic never shrinks.
    up = qMax<qint64>(0, up);
    down = qMax<qint64>(0, down);
    const qint64 deltaUp = counterDelta(m_lastUp, up);
    const qint64 deltaDown = counterDelta(m_lastDown, down);
    m_lastUp = up;
    m_lastDown = down;

    const QDateTime sampleAt = now();
    const int seconds = takeProtectedSeconds(sampleAt, elapsedNow());

    // An infinite speed would poison the weekly average for as long as the day row lives.
    const bool hasSpeed = std::isfinite(downSpeed) && downSpeed > 0.0;
    m_pendingSessionUp = saturatingAdd(m_pendingSessionUp, deltaUp);
    m_pendingSessionDown = saturatingAdd(m_pendingSessionDown, deltaDown);
    m_sessionHasTraffic = true;
    addDay(dateText(sampleAt.date()), deltaUp, deltaDown, seconds, downSpeed, hasSpeed, 0, false);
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
    // The summary shows everything recorded, committed or not yet.
    commitPending();
    const QDate today = now().date();

    m_weekDown = 0;
    m_weekUp = 0;
    m_avgDownSpeed = 0;
    m_protectedSecondsWeek = 0;
    m_avgPingMs = -1;
    m_days.clear();
    m_sessions.clear();

    readWeekTotals(dateText(today.addDays(-(summaryDays - 1))), dateText(today));
    readDayEntries(today);
    readHasData();
    readRecentSessions();
    m_countedUp = m_sessionId >= 0 ? double(m_lastUp) : 0;
    m_countedDown = m_sessionId >= 0 ? double(m_lastDown) : 0;
    emit statsChanged();
}

// Bounded at today as well: a row dated later (recorded while the clock ran ahead) has no
// bar in the week shown, so it adds nothing to the week's figures either.
void StatsStore::readWeekTotals(const QString &windowStart, const QString &windowEnd)
{
    // TOTAL, unlike SUM, never fails on an integer overflow: a file that another program
    // filled with huge or negative values still gives figures, each kept in its range.
    QSqlQuery totals =
            run(u"SELECT TOTAL(MAX(up, 0)), TOTAL(MAX(down, 0)), "
                "TOTAL(MAX(protected_seconds, 0)), TOTAL(speed_sum), TOTAL(speed_n), "
                "TOTAL(ping_sum), TOTAL(ping_n) FROM days WHERE date >= ? AND date <= ?"_s,
                { windowStart, windowEnd });
    if (!totals.next())
        return;
    const auto figure = [&totals](int column) {
        const double value = totals.value(column).toDouble();
        return std::isfinite(value) && value > 0 ? value : 0.0;
    };
    m_weekUp = figure(0);
    m_weekDown = figure(1);
    m_protectedSecondsWeek = boundedInt(figure(2));
    if (figure(4) >= 1)
        m_avgDownSpeed = figure(3) / figure(4);
    if (figure(6) >= 1)
        m_avgPingMs = boundedInt(figure(5) / figure(6));
}

void StatsStore::readDayEntries(const QDate &today)
{
    for (int offset = -(summaryDays - 1); offset <= 0; ++offset) {
        const QString date = dateText(today.addDays(offset));
        QVariantMap entry { { u"date"_s, date }, { u"down"_s, 0.0 }, { u"up"_s, 0.0 } };
        QSqlQuery day = run(u"SELECT up, down FROM days WHERE date = ?"_s, { date });
        if (day.next()) {
            entry[u"up"_s] = shownAmount(day.value(0));
            entry[u"down"_s] = shownAmount(day.value(1));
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
    const QString offsets = m_hasZoneColumns ? u"started_offset, ended_offset"_s : u"NULL, NULL"_s;
    QSqlQuery recent = run(u"SELECT started_at, ended_at, up, down, %1 FROM sessions WHERE "
                           "ended_at IS NOT NULL AND ended_at != '' ORDER BY started_at DESC "
                           "LIMIT %2"_s.arg(offsets)
                                   .arg(listedSessions));
    while (recent.next()) {
        const QDateTime start = QDateTime::fromString(recent.value(0).toString(), Qt::ISODate);
        const QDateTime end = QDateTime::fromString(recent.value(1).toString(), Qt::ISODate);
        if (!start.isValid() || !end.isValid())
            continue;
        // Both offsets, or neither: a session that a build without them ended has only one.
        const bool zoned = isOffset(recent.value(4)) && isOffset(recent.value(5));
        const QDateTime from = zoned ? instantOf(recent.value(0), recent.value(4)) : start;
        const QDateTime to = zoned ? instantOf(recent.value(1), recent.value(5)) : end;
        const qint64 seconds =
                std::clamp<qint64>(from.secsTo(to), 0, std::numeric_limits<int>::max());
        m_sessions.append(QVariantMap {
                { u"startedAt"_s, dateTimeText(start) },
                { u"seconds"_s, int(seconds) },
                { u"bytes"_s, shownSum(recent.value(2), recent.value(3)) },
        });
    }
}
