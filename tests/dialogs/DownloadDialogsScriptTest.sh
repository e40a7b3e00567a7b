#!/usr/bin/env bash
# The properties, login and schedule dialogs in the real program on an X
# display, driven with xdotool against the loopback test server, with the
# database read back with sqlite3 after each flow:
#  - properties of a running download: a new speed limit, OK; the file still
#    finishes byte-identical under its name;
#  - a download the server refuses (401): the login dialog, credentials,
#    save, Add; the download finishes and the login is stored for the host;
#  - the schedule of two selected downloads.
# Screenshots of each dialog go to $3 (default build/artefacts).
set -u
qor="$1"
server_bin="$2"
artefacts="${3:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import sqlite3 curl
fresh_home
fail_logs=("$log")

# The content origin of a dialog window (equal side and bottom borders)
# whose content is $2 x $3: sets CX, CY.
content_origin() {
    eval "$(xdotool getwindowgeometry --shell "$(window_named "$1")")"
    local border=$(( (WIDTH - $2) / 2 ))
    CX=$(( X + border ))
    CY=$(( Y + HEIGHT - $3 - border ))
}

click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }

# Main window: content 400 x 600 inside 5 px borders and a 25 px title bar.
main_origin() {
    eval "$(xdotool getwindowgeometry --shell "$(window_named qor)")"
    MX=$(( X + 5 )); MY=$(( Y + 30 ))
}

# Toolbar buttons are 18 px squares from x 10, 15 px apart, at y 15.
toolbar_click() { main_origin; click_at $(( MX + 10 + 33 * $1 + 9 )) $(( MY + 24 )); }
# List rows are 60 px high below the toolbar (50) and the search box (10 + 32).
row_point() { main_origin; RX=$(( MX + 200 )); RY=$(( MY + 92 + 60 * $1 + 30 )); }

add_download() {
    toolbar_click 0
    wait_until 5 has_window "Add Download" || fail "no Add Download dialog"
    await_window "Add Download"
    xdotool type --delay 5 "$1"
    sleep 0.3
    xdotool key Return
    wait_until 5 no_window "Add Download" || fail "Add Download stayed open for $1"
}

finished() { [ "$(sql "select chunks from downloads where destination like '%/$1';")" = "$2" ]; }
same_as_served() { curl -s ${2:-} -o "$home/expected" "$base/$1" && cmp -s "$home/expected" "$home/Downloads/$1"; }

# --- the server and the program ------------------------------------------------
"$server_bin" --port 0 --quiet --rate 256k --gen /big.bin=6m@5 --gen /private.bin=300k@7 \
    --auth /private.bin=alice:s3cret > "$home/server.out" 2>&1 &
server=$!
track "$server"
wait_until 5 test -s "$home/server.out" || fail "test server did not start"
base=$(head -1 "$home/server.out" | sed 's|^\(http://127.0.0.1:[0-9]*\)/.*|\1|')

start_program
wait_until 10 has_window qor || fail "no main window"
sleep 0.5

# --- properties of a running download -------------------------------------------
add_download "$base/big.bin"
wait_until 10 test -f "$home/Downloads/big.bin" || fail "big.bin did not start"
sleep 1
row_point 0
xdotool mousemove "$RX" "$RY" click 1 click 3
sleep 0.7
xdotool key Up Return    # Properties is the menu's last item
wait_until 5 has_window "Schedule Downloads" || fail "no properties dialog"
await_window "Schedule Downloads"
xdotool key Tab Down Down Down Down    # queue, then the limit: 1 MB/s
sleep 0.5
shot dialogs-properties-running.png
content_origin "Schedule Downloads" 500 350
click_at $(( CX + 73 )) $(( CY + 331 ))    # OK
wait_until 5 no_window "Schedule Downloads" || fail "properties dialog stayed open"
[ "$(sql "select maxDownloadRate from downloads where destination like '%/big.bin';")" = 1048576 ] \
    || fail "limit not stored: $(sql 'select destination, maxDownloadRate from downloads;')"
wait_until 40 finished big.bin 6291456 || fail "big.bin did not finish: $(sql 'select destination, chunks, error from downloads;')"
same_as_served big.bin || fail "big.bin differs from what the server sent"
[ "$(sql "select count(*) from downloads;")" = 1 ] || fail "a second record appeared"
grep -q "(Reset)" "$home/qor.log" && fail "the properties dialog restarted the download"

# --- the login after a 401 ------------------------------------------------------
add_download "$base/private.bin"
wait_until 10 has_window "Auth Required" || fail "no login dialog after the 401"
content_origin "Auth Required" 425 280
click_at $(( CX + 200 )) $(( CY + 125 ))    # Username
xdotool type --delay 5 alice
xdotool key Tab
xdotool type --delay 5 s3cret
sleep 0.4
shot dialogs-login.png
[ "$(sql "select value from settings where key = 'remember_auth';")" != 0 ] || fail "save box expected ticked"
click_at $(( CX + 73 )) $(( CY + 261 ))    # Add
wait_until 5 no_window "Auth Required" || fail "login dialog stayed open"
wait_until 10 finished private.bin 307200 || fail "private.bin did not finish: $(sql 'select destination, chunks, error, httpErrorCode from downloads;')"
same_as_served private.bin "-u alice:s3cret" || fail "private.bin differs from what the server sent"
[ "$(sql "select domain from logins;")" = 127.0.0.1 ] || fail "login not stored for the host: $(sql 'select domain from logins;')"
[ "$(sql "select count(*) from logins where username like '%alice%' or password like '%s3cret%';")" = 0 ] \
    || fail "login stored in the clear"

# --- the schedule of two selected downloads ---------------------------------------
row_point 0
xdotool mousemove "$RX" "$RY" click 1
row_point 1
xdotool keydown ctrl mousemove "$RX" "$RY" click 1 keyup ctrl
sleep 0.3
toolbar_click 3
wait_until 5 has_window "Schedule Downloads" || fail "no schedule dialog"
content_origin "Schedule Downloads" 500 255
click_at $(( CX + 25 )) $(( CY + 135 ))    # Sunday off
sleep 0.3
shot dialogs-schedule-two.png
click_at $(( CX + 73 )) $(( CY + 236 ))    # OK
wait_until 5 no_window "Schedule Downloads" || fail "schedule dialog stayed open"
expected="1,0,1,1,1,1,1,1,0,0"
[ "$(sql "select count(*) from downloads where schedule = '$expected';")" = 2 ] \
    || fail "schedule not on both: $(sql 'select destination, schedule from downloads;')"
[ "$(sql "select value from settings where key = 'default_schedule';")" = "$expected" ] \
    || fail "the day toggle did not write the default schedule"

stop_program
stop_process "$server"
echo "download dialogs: properties while running, login after 401, schedule of two: ok (screenshots in $artefacts)"
