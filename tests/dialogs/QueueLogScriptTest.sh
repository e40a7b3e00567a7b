#!/usr/bin/env bash
# The queue dialog and the log viewer of the real program on an X display,
# driven with xdotool against the loopback test server, and checked in the
# database, on screen and in the clipboard:
#  - queues from the footer: add, rename, pause, limit, delete, close;
#  - the log viewer opened while a download runs: it follows the download to
#    its last line, Escape leaves it open, Copy read back with xclip, Clear,
#    Close.
# Screenshots go to $3 (default build/artefacts) for a person to look at.
set -u
qor="$1"
server_bin="$2"
artefacts="${3:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import convert sqlite3 xclip
fresh_home
fail_logs=("$log")

# Clicks at a point of a window's content: our windows draw a 30 px title
# bar and a border (5 px on the main window, 4 on dialogs).
click() { xdotool mousemove --window "$1" $(( $2 + $4 )) $(( $3 + 30 )) click 1; }

clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# --- the server and the program ------------------------------------------------
"$server_bin" --port 0 --quiet --rate 256k --gen /big.bin=2m@5 > "$home/server.out" 2>&1 &
server=$!
track "$server"
wait_until 5 test -s "$home/server.out" || fail "test server did not start"
base=$(head -1 "$home/server.out" | sed 's|^\(http://127.0.0.1:[0-9]*\)/.*|\1|')

start_program
wait_until 10 has_window qor || fail "no main window"
main=$(window_named qor)

# --- queues: the footer's third button (content 400 x 600, footer 32 high) ------
click "$main" 240 587 5
await_window "Queue Settings" || fail "the footer did not open the queue dialog"
dialog=$(window_named "Queue Settings")
shot queue-dialog.png

click "$dialog" 17 409 4                            # add
wait_until 5 query_is "SELECT name || '|' || maxDownloadRate || '|' || paused || '|' || schedule FROM queues WHERE id = 2" "Queue # 1|-1|0|" \
    || fail "added queue: $(sql 'SELECT * FROM queues')"
# Stored after anything that showing the main queue would have stored.
query_is "SELECT name FROM queues WHERE id = 1" "<main>" || fail "showing stored the main queue's name: $(sql 'SELECT * FROM queues')"

click "$dialog" 300 74 4                            # the name, typed over
xdotool key ctrl+a
xdotool type --delay 50 "Night"
wait_until 5 query_is "SELECT name FROM queues WHERE id = 2" "Night" || fail "renamed: $(sql 'SELECT * FROM queues')"

click "$dialog" 229 105 4                           # Paused
wait_until 5 query_is "SELECT paused FROM queues WHERE id = 2" 1 || fail "paused: $(sql 'SELECT * FROM queues')"

click "$dialog" 300 180 4                           # the limit: No Limit, 128 KB/s, 256 KB/s
wait_until 5 has_window menu || fail "the limit list did not open"
xdotool key Down Down Return
wait_until 5 query_is "SELECT maxDownloadRate FROM queues WHERE id = 2" 262144 || fail "limit: $(sql 'SELECT * FROM queues')"
wait_until 5 no_window menu
shot queue-dialog-edited.png

click "$dialog" 41 409 4                            # delete
wait_until 5 query_is "SELECT count(*) FROM queues" 1 || fail "deleted: $(sql 'SELECT * FROM queues')"

click "$dialog" 560 406 4                           # Close
wait_until 5 no_window "Queue Settings" || fail "Close left the queue dialog open"

# --- the log viewer follows a download -------------------------------------------
click "$main" 19 24 5                               # the toolbar's Add
await_window "Add Download" || fail "no Add Download dialog"
xdotool type --delay 5 "$base/big.bin"
sleep 0.5                                           # Add is enabled once the typed address is checked
xdotool key Return
wait_until 5 no_window "Add Download" || fail "Add Download stayed open"
wait_until 10 test -f "$home/Downloads/big.bin" || fail "big.bin did not start"

click "$main" 348 24 5                              # the toolbar's second button from the right
await_window "Log Viewer" || fail "the toolbar did not open the log viewer"
viewer=$(window_named "Log Viewer")
query_is "SELECT chunks FROM downloads" 2097152 && fail "big.bin finished before the viewer opened; the server is too fast"

# The viewer's content is 600 x 350 inside a 4 px border; its list fills
# the top 315 px, the vertical scroll bar's thumb drawn in #42A2C8 at x 596.
eval "$(xdotool getwindowgeometry --shell "$viewer")"
VX=$(( X + 4 )); VY=$(( Y + HEIGHT - 350 - 4 ))
screen() { import -window root "$home/screen.png" 2>/dev/null; }
# The pixels of the list's last row (what it shows, not how it is stored).
last_row() { convert "$home/screen.png" -crop "580x21+$(( VX + 5 ))+$(( VY + 293 ))" +repage rgb:- | md5sum; }
# The first row of the scroll bar that the thumb covers.
thumb_top() {
    convert "$home/screen.png" -crop "1x315+$(( VX + 596 ))+$VY" +repage txt:- \
        | awk -F'[ :,]+' '/#42A2C8/ { print $2; exit }'
}
thumb_at_end() {
    [ "$(convert "$home/screen.png" -crop "1x1+$(( VX + 596 ))+$(( VY + 311 ))" -format '%[hex:p{0,0}]' info:)" = 42A2C8 ]
}
screen
shot log-viewer.png
thumb_at_end || fail "the viewer did not open at the end of the log"
row_before=$(last_row)
thumb_before=$(thumb_top)

wait_until 30 query_is "SELECT chunks FROM downloads" 2097152 || fail "big.bin did not finish: $(sql 'SELECT chunks, error FROM downloads')"
# Followed: the last row shows a later line, the list grew and is still at its end.
follows() { screen; [ "$(last_row)" != "$row_before" ] && [ "$(thumb_top)" -gt "$thumb_before" ] && thumb_at_end; }
wait_until 5 follows || fail "the viewer did not follow the download (thumb from $thumb_before to $(thumb_top))"
shot log-viewer-following.png

# --- Escape, Copy, Clear, Close -----------------------------------------------------
click "$viewer" 300 150 4                           # a line of the list takes the focus
wait_until 5 focused "Log Viewer" || fail "the viewer did not take the focus"
sleep 0.3
xdotool key Escape
sleep 0.5
has_window "Log Viewer" || fail "Escape closed the log viewer"

click "$viewer" 420 335 4                           # Copy to clipboard
copied_finish() { clipboard | tail -1 | grep -q "^\[[0-9]\{1,2\}:[0-5][0-9]:[0-5][0-9]\] \[.*\] Finished downloading .*/big\.bin$"; }
wait_until 5 copied_finish || fail "clipboard does not end with the download's last line: $(clipboard | tail -3)"
copied=$(clipboard)
echo "$copied" | grep -q '^\[[0-9]\{1,2\}:[0-5][0-9]:[0-5][0-9]\] Starting Zorvo Download Manager!$' \
    || fail "clipboard: $copied"
echo "$copied" | grep -qv '^\[[0-9]\{1,2\}:[0-5][0-9]:[0-5][0-9]\] ' && fail "a copied line without its time: $copied"

click "$viewer" 550 335 4                           # Clear
list_empty() { screen; [ "$(convert "$home/screen.png" -crop "600x315+$VX+$VY" -format '%k' info:)" = 1 ]; }
wait_until 5 list_empty || fail "Clear left lines in the list"
shot log-viewer-cleared.png
click "$viewer" 420 335 4
copied_nothing() { [ -z "$(clipboard)" ]; }
wait_until 5 copied_nothing || fail "the log was not cleared: $(clipboard)"

click "$viewer" 50 335 4                            # Close hides it
wait_until 5 no_window "Log Viewer" || fail "Close left the log viewer shown"

stop_program
stop_process "$server"
echo "queues and log viewer: ok (screenshots in $artefacts)"
