CREATE TABLE sessions( id INTEGER PRIMARY KEY AUTOINCREMENT, started_at TEXT NOT NULL, ended_at TEXT, up INTEGER NOT NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, endpoint TEXT NOT NULL DEFAULT '', transport TEXT NOT NULL DEFAULT '', started_offset TEXT);
CREATE TABLE days( date TEXT PRIMARY KEY, up INTEGER NOT NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, protected_seconds INTEGER NOT NULL DEFAULT 0, speed_sum REAL NOT NULL DEFAULT 0, speed_n INTEGER NOT NULL DEFAULT 0, ping_sum INTEGER NOT NULL DEFAULT 0, ping_n INTEGER NOT NULL DEFAULT 0);
INSERT INTO sessions(started_at, ended_at, up, down, started_offset) VALUES('2026-06-16T02:50:05', '2026-06-16T02:10:21', 1, 1, '7200');
INSERT INTO sessions(started_at, ended_at, up, down, started_offset) VALUES('2026-06-16T10:00:00', '2026-06-16T11:00:00', 2, 2, 'x');
INSERT INTO sessions(started_at, ended_at, up, down, started_offset) VALUES('2026-06-16T12:00:00', '2026-06-16T12:00:00', 3, 3, 9223372036854775807);
INSERT INTO sessions(started_at, ended_at, up, down, started_offset) VALUES('9999-12-31T23:59:59', '0001-01-01T00:00:00', 4, 4, -64800);
INSERT INTO sessions(started_at, ended_at) VALUES('9999-99-99T99:99:99', '2026-06-17T09:00:00');
INSERT INTO days(date, up) VALUES('2026-07-17', 5), ('9999-99-99', 6), ('2026-06-17', 7), ('2026-02-30', 8), ('2025-01-01', 9);
