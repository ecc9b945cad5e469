#pragma once

#include <QSqlDatabase>

#include <optional>

// The layout of the history file, by version. A file keeps its version in SQLite's
// user_version; each step brings a file of the version before it to its own, in one
// transaction with the new number, so a file is always at one version or the next.
// Files written before the versions were kept say 0 and hold any earlier layout, so the
// steps from 0 on only add what is missing.
namespace StatsSchema {

// The version this build writes: the last step's.
int currentVersion();

// The file's version; none when the file cannot be read (damaged, locked, not SQLite).
std::optional<int> fileVersion(const QSqlDatabase &db);

// Runs the steps after the file's version, in order, each committed on its own; stops at
// the first that fails and leaves the file at the last version reached, which it returns.
int migrate(const QSqlDatabase &db, int fromVersion);

// Whether the sessions carry their offsets from UTC (a file that refused the step that
// adds them goes on without them).
bool hasZoneColumns(const QSqlDatabase &db);

} // namespace StatsSchema
