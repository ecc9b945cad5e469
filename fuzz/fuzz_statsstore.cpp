// The statistics store opening a history file it did not write: a damaged file, one from
// another build, or one crafted to make the weekly figures overflow. An input that
// starts like an SQLite file is written as the file; any other input is an SQL script run
// on an empty file first (extreme values, wrong types, tables missing or shaped
// differently). The store then opens the file, records a short session on it and
// reads its figures, with its clock in the middle of the stored week.
#include "fuzzsupport.h"

#include "stats/statsstore.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

const QByteArray fileHeader("SQLite format 3", 16); // with its terminating zero

// Keeps a script inside its own file: no attaching other files, no pragmas that reach
// outside it, no functions that make huge values out of nothing.
int authorise(void *, int action, const char *first, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA: {
        static const char *const allowed[] = { "page_size",   "user_version", "writable_schema",
                                               "auto_vacuum", "encoding",     "application_id" };
        for (const char *name : allowed) {
            if (first && sqlite3_stricmp(first, name) == 0)
                return SQLITE_OK;
        }
        return SQLITE_DENY;
    }
    case SQLITE_FUNCTION: {
        static const char *const denied[] = { "randomblob",    "zeroblob",  "load_extension",
                                              "readfile",      "writefile", "edit",
                                              "fts3_tokenizer" };
        for (const char *name : denied) {
            if (first && sqlite3_stricmp(first, name) == 0)
                return SQLITE_DENY;
        }
        return SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

// Stops a statement that runs away (a recursive query without end).
int stopRunaway(void *steps)
{
    return ++*static_cast<int *>(steps) > 2000;
}

void runScript(const QString &path, const QByteArray &script)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, stopRunaway, &steps);
    sqlite3_set_authorizer(db, authorise, nullptr);
    // exec stops at the first failing statement; run the rest one by one instead, so a
    // broken statement early in a mutated script does not hide the ones after it.
    const QByteArray text = script + '\0';
    const char *next = text.constData();
    while (next && *next) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        const int prepared = sqlite3_prepare_v2(db, next, -1, &statement, &tail);
        if (prepared == SQLITE_OK && statement) {
            while (sqlite3_step(statement) == SQLITE_ROW) { }
        }
        sqlite3_finalize(statement);
        if (tail == next || !tail) {
            // Nothing parsed: skip past the next semicolon.
            next = std::strchr(next, ';');
            if (next)
                ++next;
        } else {
            next = tail;
        }
    }
    sqlite3_close(db);
}

// Whatever the file holds, the figures the statistics screen shows stay in their range.
void checkFigures(const StatsStore &store)
{
    const auto fail = [](const char *what, double value) {
        std::fprintf(stderr, "%s out of range: %g\n", what, value);
        std::abort();
    };
    const auto checkAmount = [&fail](const char *what, double value) {
        if (!std::isfinite(value) || value < 0)
            fail(what, value);
    };
    checkAmount("weekly download", store.weekDown());
    checkAmount("weekly upload", store.weekUp());
    checkAmount("average speed", store.avgDownSpeed());
    if (store.protectedSecondsWeek() < 0)
        fail("protected time", store.protectedSecondsWeek());
    if (store.avgPingMs() < -1)
        fail("average ping", store.avgPingMs());
    for (const QVariant &day : store.days()) {
        checkAmount("a day's download", day.toMap().value(u"down"_s).toDouble());
        checkAmount("a day's upload", day.toMap().value(u"up"_s).toDouble());
    }
    for (const QVariant &session : store.sessions()) {
        checkAmount("a session's bytes", session.toMap().value(u"bytes"_s).toDouble());
        if (session.toMap().value(u"seconds"_s).toInt() < 0)
            fail("a session's length", session.toMap().value(u"seconds"_s).toInt());
    }
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        QFile::remove(path + QLatin1StringView(suffix));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sandbox = FuzzSupport::sandbox();
    FuzzSupport::ensureApplication();
    const QString path = sandbox + u"/data/history.db"_s;
    removeDatabase(path);

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith(fileHeader)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(input);
    } else {
        runScript(path, input);
    }

    qint64 now = QDateTime(QDate(2026, 6, 17), QTime(10, 0)).toMSecsSinceEpoch();
    {
        StatsStore::Platform platform;
        platform.clock = [&now] {
            return QDateTime::fromMSecsSinceEpoch(now);
        };
        StatsStore store(path, std::move(platform));
        checkFigures(store);
        // A session under the tunnel a file may claim was recorded before (resumed from
        // its counters), with counters from small to the 64-bit limit.
        const QString tunnelStart = u"2026-06-17T09:00:00Z"_s;
        store.onVpnState(u"connected"_s, u"127.0.0.1:443"_s, u"tls"_s);
        now += 1500;
        store.onTrafficSample(1000, 2000, 100.0, 200.0, tunnelStart);
        store.onPingSample(42);
        now += 1500;
        store.onTrafficSample(std::numeric_limits<qint64>::max(), 4000, 0.0, 1e300, tunnelStart);
        store.commitPending();
        store.refresh();
        checkFigures(store);
        store.onVpnState(u"disconnected"_s, QString(), QString());
        store.refresh();
        checkFigures(store);
    }
    FuzzSupport::processEvents();
    removeDatabase(path);
    return 0;
}
