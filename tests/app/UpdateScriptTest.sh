#!/usr/bin/env bash
# The update path with the real program on a real X display: a loopback
# update server (qor_test_server) serves the manifest and the installer,
# "update_server" is written into qor.db while the program is stopped, and
# a fake xdg-open first on PATH records what it is asked to open.
#   1. "Skip this version" stores 47; after a restart there is no prompt.
#   2. A tampered installer: the error box, nothing opened, still running.
#   3. "Update Now": the progress window, the verified installer opened,
#      then the normal shutdown and exit code 0, with the progress of a
#      download running meanwhile saved in qor.db.
# Screenshots go to $ARTEFACTS (default build/artefacts).
set -u
qor="$1"
server_bin="$2"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import sqlite3
fresh_home
fail_logs=("$log")
server=""

# The fake opener: records its arguments and the SHA-256 of what it got.
mkdir -p "$home/bin"
cat > "$home/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$@" >> "$HOME/opened.txt"
sha256sum "$1" | cut -d' ' -f1 >> "$HOME/opened.txt"
OPENER
chmod +x "$home/bin/xdg-open"
export PATH="$home/bin:$PATH"

# Throttled, so that the progress window stays up for a few seconds. It
# prints its URLs once it listens.
serve() {
    [ -n "$server" ] && stop_process "$server"
    : > "$home/server.out"
    "$server_bin" --port "$port" --rate 256k --quiet "$@" > "$home/server.out" &
    server=$!
    track "$server"
    wait_until 5 test -s "$home/server.out" || fail "the test server did not start"
}

# A free port: the server's own pick, then kept for every restart.
port=0
serve --gen /probe=1
port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$home/server.out" | head -1)
[ -n "$port" ] || fail "no port from the test server"
origin="http://127.0.0.1:$port"

# The installer and a copy with one byte changed; the manifest names the first.
size=$((1024 * 1024))
head -c "$size" /dev/urandom > "$home/installer.bin"
printf 'A' | dd of="$home/installer.bin" bs=1 seek=1000 conv=notrunc 2>/dev/null
cp "$home/installer.bin" "$home/tampered.bin"
printf 'B' | dd of="$home/tampered.bin" bs=1 seek=1000 conv=notrunc 2>/dev/null
sha=$(sha256sum "$home/installer.bin" | cut -d' ' -f1)
printf '{"version": 47, "urls": {"linux": "%s/downloads/qor-47.deb"}, "size": {"linux": %d}, "sha256": {"linux": "%s"}}\n' \
    "$origin" "$size" "$sha" > "$home/update.json"

start() {
    : > "$log"
    start_program
    wait_until 10 has_window qor || fail "no main window"
}

# Waits for a visible window whose name matches; sets X, Y, WIDTH, HEIGHT.
wait_window() {
    wait_until 10 has_window_matching "$1" || return 1
    sleep 0.5
    geometry "$(window_matching "$1")"
}

# The prompt's buttons, in order: Update Now, Remind me later, Skip this version.
click_prompt() {
    wait_window '^A new version of QOR is available$' || fail "no update prompt"
    local fraction
    case "$1" in
        now)  fraction=17 ;;
        skip) fraction=80 ;;
    esac
    xdotool mousemove $((X + WIDTH * fraction / 100)) $((Y + HEIGHT - 29)) click 1
}

serve_installer() {
    serve --file /downloads/update.json="$home/update.json" --file /downloads/qor-47.deb="$1" --gen /big.bin=256m
}

# A first start makes the database; the setting goes in while it is stopped.
start
stop_program
sql "INSERT OR REPLACE INTO settings (key, value) VALUES ('update_server', '$origin')" || fail "sqlite3"

# 1. Skip this version.
serve_installer "$home/installer.bin"
start
click_prompt skip
sleep 0.5
stop_program
[ "$(setting update_skip_version)" = 47 ] || fail "update_skip_version is '$(setting update_skip_version)', not 47"
start
wait_until 5 grep -q "User requested to skip this version" "$log" || fail "no skip line in the log"
sleep 1
no_window_matching '^A new version' || fail "prompted for a skipped version"
stop_program

# 2. A tampered installer.
sql "UPDATE settings SET value = '0' WHERE key = 'update_skip_version'"
serve_installer "$home/tampered.bin"
start
click_prompt now
wait_until 20 grep -q "Failed to download update" "$log" || fail "no failure in the log"
wait_window '^Downloading update$' || fail "no error box"
shot update-tampered.png
[ ! -e "$home/opened.txt" ] || fail "a tampered installer was opened: $(cat "$home/opened.txt")"
kill -0 "$pid" 2>/dev/null || fail "the program ended after a failed update"
stop_program

# 3. Update Now with a good installer, and a long download that runs
# meanwhile. Its progress is saved every 60 s or at shutdown: within this
# run, only the shutdown can save it.
mkdir -p "$home/Downloads"
sql "INSERT INTO downloads (id, source, original, destination, referer, username, password, length,
                   canResume, chunkSize, chunks, headers, paused, queueId, downloadOrder, error, needsInfo,
                   httpErrorCode, maxDownloadRate, schedule)
               VALUES ('big', '$origin/big.bin', '$origin/big.bin', '$home/Downloads/big.bin', '', '', '', -1,
                   0, 0, '0', '', 0, 1, 0, 0, 1, 0, -1, '')" || fail "sqlite3 insert"
serve_installer "$home/installer.bin"
start
wait_window '^A new version of QOR is available$' || fail "no update prompt"
shot update-prompt.png
click_prompt now
wait_window '^Downloading update$' || fail "no progress window"
shot update-progress.png
wait_exit "$pid" 30 || fail "still running after the update was opened"
[ "$rc" -eq 0 ] || fail "exit code $rc after the update"
[ -s "$home/opened.txt" ] || fail "the opener was not called"
mapfile -t opened < "$home/opened.txt"
[ "${#opened[@]}" -eq 2 ] || fail "opener called other than once: ${opened[*]}"
case "${opened[0]}" in
    "$home/.config/qor/update/"*) ;;
    *) fail "opened ${opened[0]}, not a file in the private update folder" ;;
esac
[ "${opened[1]}" = "$sha" ] || fail "the opened file is not the installer"
grep -q "Finished download!" "$log" || fail "no finished line in the log"
grep -q "Manager shutting down" "$log" || fail "the program did not shut down normally"
saved=$(sql "SELECT chunks FROM downloads WHERE id = 'big'" | tr ',' '\n' | awk '{ s += $1 } END { print s + 0 }')
[ "$saved" -gt 0 ] || fail "the running download's progress was not saved (chunks '$(sql "SELECT chunks FROM downloads WHERE id = 'big'")')"

echo "update: skip, tampered installer refused, verified installer opened and normal exit: ok (screenshots in $artefacts)"
