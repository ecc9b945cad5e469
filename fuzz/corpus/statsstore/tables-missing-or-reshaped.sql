CREATE TABLE days(date, up);
INSERT INTO days VALUES('2026-06-17', 5);
CREATE VIEW sessions AS SELECT 1 AS id, 'x' AS started_at;
