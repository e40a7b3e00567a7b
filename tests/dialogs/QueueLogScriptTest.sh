#!/usr/bin/env bash
# The queue dialog and the log viewer of the real program on an X display,
# driven with xdotool and checked in the database and the clipboard:
# queues from the footer (add, rename, pause, limit, delete, close), then
# the log viewer from the toolbar (Escape leaves it open, Copy read back
# with xclip, Clear, Close). Screenshots go to $ARTEFACTS (default
# build/artefacts) for a person to look at.
set -u
qor="$1"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
home=$(mktemp -d)
trap 'kill -9 "${pid:-0}" 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME
db="$home/.config/qor/qor.db"

fail() { echo "FAIL: $*"; exit 1; }
sql() { sqlite3 "$db" "$1"; }

find_window() {
    local found=""
    for _ in $(seq 1 50); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

# Clicks at a point of a window's content: our windows draw a 30 px title
# bar and a border (5 px on the main window, 4 on dialogs).
click() { xdotool mousemove --window "$1" $(( $2 + $4 )) $(( $3 + 30 )) click 1; sleep 0.4; }

"$qor" 2>> "$home/qor.log" &
pid=$!
main=$(find_window '^qor$')
[ -n "$main" ] || fail "no main window"
sleep 0.5

# --- Queues: the footer's third button (content 400 x 600, footer 32 high).
click "$main" 240 587 5
dialog=$(find_window '^Queue Settings$')
[ -n "$dialog" ] || fail "the footer did not open the queue dialog"
sleep 0.3
[ "$(sql "SELECT name FROM queues WHERE id = 1")" = "Main Download Queue" ] || fail "main queue name: $(sql 'SELECT * FROM queues')"
import -window root "$artefacts/queue-dialog.png" 2>/dev/null

click "$dialog" 17 409 4                            # add
[ "$(sql "SELECT name || '|' || maxDownloadRate || '|' || paused || '|' || schedule FROM queues WHERE id = 2")" = "Queue # 1|-1|0|" ] \
    || fail "added queue: $(sql 'SELECT * FROM queues')"

click "$dialog" 300 74 4                            # the name, typed over
xdotool key ctrl+a
xdotool type --delay 50 "Night"
sleep 0.4
[ "$(sql "SELECT name FROM queues WHERE id = 2")" = "Night" ] || fail "renamed: $(sql 'SELECT * FROM queues')"

click "$dialog" 229 105 4                           # Paused
[ "$(sql "SELECT paused FROM queues WHERE id = 2")" = "1" ] || fail "paused: $(sql 'SELECT * FROM queues')"

click "$dialog" 300 180 4                           # the limit: No Limit, 128 KB/s, 256 KB/s
xdotool key Down Down Return
sleep 0.4
[ "$(sql "SELECT maxDownloadRate FROM queues WHERE id = 2")" = "262144" ] || fail "limit: $(sql 'SELECT * FROM queues')"
import -window root "$artefacts/queue-dialog-edited.png" 2>/dev/null

click "$dialog" 41 409 4                            # delete
[ "$(sql "SELECT count(*) FROM queues")" = "1" ] || fail "deleted: $(sql 'SELECT * FROM queues')"

click "$dialog" 560 406 4                           # Close
[ -z "$(xdotool search --onlyvisible --name '^Queue Settings$' 2>/dev/null)" ] || fail "Close left the queue dialog open"

# --- Log viewer: the toolbar's second button from the right.
click "$main" 348 24 5
viewer=$(find_window '^Log Viewer$')
[ -n "$viewer" ] || fail "the toolbar did not open the log viewer"
sleep 0.3
import -window root "$artefacts/log-viewer.png" 2>/dev/null

xdotool key --window "$viewer" Escape
sleep 0.4
[ -n "$(xdotool search --onlyvisible --name '^Log Viewer$' 2>/dev/null)" ] || fail "Escape closed the log viewer"

click "$viewer" 420 335 4                           # Copy to clipboard
copied=$(timeout 5 xclip -o -selection clipboard)
echo "$copied" | grep -q '^\[[0-9]\{1,2\}:[0-5][0-9]:[0-5][0-9]\] Starting Zorvo Download Manager!$' \
    || fail "clipboard: $copied"
echo "$copied" | grep -qv '^\[[0-9]\{1,2\}:[0-5][0-9]:[0-5][0-9]\] ' && fail "a copied line without its time: $copied"

click "$viewer" 550 335 4                           # Clear
import -window root "$artefacts/log-viewer-cleared.png" 2>/dev/null
click "$viewer" 420 335 4
[ -z "$(timeout 5 xclip -o -selection clipboard)" ] || fail "the log was not cleared"

click "$viewer" 50 335 4                            # Close hides it
[ -z "$(xdotool search --onlyvisible --name '^Log Viewer$' 2>/dev/null)" ] || fail "Close left the log viewer shown"

kill -TERM "$pid"
wait "$pid" || fail "exit code after SIGTERM"
echo "queues and log viewer: ok (screenshots in $artefacts)"
