# Sourced by the bench scripts. seed_downloads DB COUNT PAUSED_EVERY adds
# COUNT downloads to the qor.db at DB, all finished except every
# PAUSED_EVERY-th, which is paused half-way (0: none), and the list order
# a program that ran before leaves.
seed_downloads() {
    sqlite3 "$1" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
INSERT INTO downloads (id, source, original, destination, referer, username, password, length, canResume,
                       chunkSize, chunks, headers, paused, queueId, downloadOrder, error, needsInfo,
                       httpErrorCode, maxDownloadRate, schedule)
SELECT printf('%032x', i),
       'http://127.0.0.1:9/files/file-' || i || '.bin',
       'http://127.0.0.1:9/files/file-' || i || '.bin',
       '/nonexistent/Downloads/file-' || i || '.bin',
       '', '', '', 1048576 + i, 1, 1048576 + i,
       CASE WHEN $3 > 0 AND i % $3 = 0 THEN '524288' ELSE CAST(1048576 + i AS TEXT) END,
       '', CASE WHEN $3 > 0 AND i % $3 = 0 THEN 1 ELSE 0 END, 1, i, 0, 0, 0, -1, '0,1,1,1,1,1,1,1,0,0'
FROM n;
INSERT OR REPLACE INTO settings (key, value)
SELECT 'download_order', group_concat(id, ',') FROM (SELECT id FROM downloads ORDER BY rowid DESC);
SQL
    [ "$(sqlite3 "$1" 'SELECT count(*) FROM downloads')" -eq "$2" ] || { echo "seeding failed" >&2; exit 1; }
}
