CREATE VIEW days AS SELECT '2026-06-17' AS date, 1 AS up, 2 AS down, 3 AS protected_seconds, 4.0 AS speed_sum, 5 AS speed_n, 6 AS ping_sum, 7 AS ping_n;
CREATE TABLE sessions(id INTEGER PRIMARY KEY, started_at TEXT, ended_at TEXT, up, down, endpoint, transport);
CREATE TRIGGER t AFTER INSERT ON sessions BEGIN DELETE FROM sessions; END;
