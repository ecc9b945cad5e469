#include "stats/statsschema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// The error of the first statement that fails, or nothing.
QString runAll(const QSqlDatabase &db, const QStringList &statements)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            return query.lastError().text();
    }
    return {};
}

// Version 1: the days and the sessions, as the first build made them.
QString createHistory(const QSqlDatabase &db)
{
    return runAll(db,
                  { u"CREATE TABLE IF NOT EXISTS sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "started_at TEXT NOT NULL, ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, "
                    "down INTEGER NOT NULL DEFAULT 0, endpoint TEXT NOT NULL DEFAULT '', "
                    "transport TEXT NOT NULL DEFAULT '')"_s,
                    u"CREATE TABLE IF NOT EXISTS days( date TEXT PRIMARY KEY, up INTEGER NOT "
                    "NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, protected_seconds INTEGER "
                    "NOT NULL DEFAULT 0, speed_sum REAL NOT NULL DEFAULT 0, speed_n INTEGER NOT "
                    "NULL DEFAULT 0, ping_sum INTEGER NOT NULL DEFAULT 0, ping_n INTEGER NOT "
                    "NULL DEFAULT 0)"_s });
}

// Version 2: the daemon's cumulative counters of the tunnel session last recorded, as far
// as they are committed: an interface started again under the same tunnel counts only
// what came after them.
QString addTunnelCounters(const QSqlDatabase &db)
{
    return runAll(db,
                  { u"CREATE TABLE IF NOT EXISTS tunnel_counters( id INTEGER PRIMARY KEY CHECK "
                    "(id = 1), connected_since TEXT NOT NULL, session_id INTEGER NOT NULL, up "
                    "INTEGER NOT NULL, down INTEGER NOT NULL)"_s });
}

// Version 3: times of sessions are local texts; their offsets from UTC, in columns of
// their own, give them back as instants (a session across the change from summer time
// lasts what it lasted). New columns only: a build before them still reads and writes a
// file that has them.
QString addZoneColumns(const QSqlDatabase &db)
{
    if (StatsSchema::hasZoneColumns(db))
        return {};
    return runAll(db,
                  { u"ALTER TABLE sessions ADD COLUMN started_offset INTEGER"_s,
                    u"ALTER TABLE sessions ADD COLUMN ended_offset INTEGER"_s });
}

using Step = QString (*)(const QSqlDatabase &db);
// In order: the step at index i brings a file to version i + 1. Append only.
constexpr Step steps[] = { createHistory, addTunnelCounters, addZoneColumns };

// Why the step to this version failed, or nothing when the file is at it now.
QString runStep(const QSqlDatabase &db, int version)
{
    QSqlDatabase connection = db;
    if (!connection.transaction())
        return connection.lastError().text();
    QString error = steps[version - 1](db);
    if (error.isEmpty()) {
        QSqlQuery setVersion(db);
        if (!setVersion.exec(u"PRAGMA user_version = %1"_s.arg(version)))
            error = setVersion.lastError().text();
    }
    if (error.isEmpty() && !connection.commit())
        error = connection.lastError().text();
    if (!error.isEmpty())
        connection.rollback();
    return error;
}

} // namespace

namespace StatsSchema {

int currentVersion()
{
    return int(std::size(steps));
}

std::optional<int> fileVersion(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return std::nullopt;
    return query.value(0).toInt();
}

int migrate(const QSqlDatabase &db, int fromVersion)
{
    int version = std::max(0, fromVersion);
    while (version < currentVersion()) {
        const QString error = runStep(db, version + 1);
        if (!error.isEmpty()) {
            qWarning() << "StatsStore: cannot bring" << db.databaseName() << "to version"
                       << version + 1 << error;
            break;
        }
        ++version;
    }
    return version;
}

bool hasZoneColumns(const QSqlDatabase &db)
{
    QSqlQuery columns(db);
    return columns.exec(u"SELECT COUNT(*) FROM pragma_table_info('sessions') WHERE name IN "
                        "('started_offset', 'ended_offset')"_s) &&
            columns.next() && columns.value(0).toInt() == 2;
}

} // namespace StatsSchema
