#!/usr/bin/env bash
# The X server going away under a running download, as at a logout or a
# crash of the display server. The script runs X servers of its own and
# kills the program's one (SIGKILL, SIGTERM, SIGKILL, SIGTERM) a few seconds
# into the transfer. Each time the program must end by itself within
# seconds, by an exit status of 0 (never a signal), saying once on
# stderr why, with the download's progress stored; the next start, on a new
# X server, asks the server for the rest (the first range begins where the
# stored progress of the first chunk ends, past byte 0), and at last the
# file is the one served. Then the server is killed 20 times in the first
# second of a start.
set -u
qor="$1"
server="$2"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_tool Xvfb xdotool sqlite3 xdpyinfo gdb
fresh_home
fail_logs=("$home/xvfb.log")
lost_line="was lost; stopping the downloads and quitting"

# Random bytes of an odd size, served at a crawl so that every round ends
# in the middle of the transfer.
mkdir -p "$home/served"
head -c $((1024 * 1024 + RANDOM)) /dev/urandom > "$home/served/big.bin"
"$server" --rate 32k --file "/big.bin=$home/served/big.bin" > "$home/requests.txt" &
track $!
wait_until 15 grep -q '^http' "$home/requests.txt" || fail "no file server"
url=$(head -1 "$home/requests.txt" | cut -d' ' -f1)

# An X server of the script's own, on a free display number; sets xvfb and
# DISPLAY.
start_display() {
    local number try
    for _ in $(seq 1 20); do
        try=$(( 100 + RANDOM % 900 ))
        : > "$home/displayfd"
        Xvfb ":$try" -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$home/displayfd" 2>> "$home/xvfb.log" &
        xvfb=$!
        track "$xvfb"
        wait_until 30 display_or_end
        number=$(head -1 "$home/displayfd")
        # Ready only once a client gets in: seen once under a full parallel
        # run, the number reported and the program then refused.
        if [ -n "$number" ] && wait_until 10 xdpyinfo -display ":$number" > /dev/null 2>&1; then
            export DISPLAY=":$number"
            return 0
        fi
        echo "display :$try: ${number:+reported, }no connection; another number" >> "$home/xvfb.log"
        stop_process "$xvfb"   # the number was taken: Xvfb ended
    done
    fail "no X server started"
}
display_or_end() { [ -s "$home/displayfd" ] || process_ended "$xvfb"; }

chunks() { sql "SELECT chunks FROM downloads"; }
# The stored progress: the bytes written of every chunk, summed.
stored_bytes() { chunks | tr -c '0-9' '\n' | awk '{ s += $1 } END { print s + 0 }'; }
requests() { grep -c '^#' "$home/requests.txt"; }
# The lowest first byte the requests after the given count asked for; a GET
# without a range counts as byte 0.
lowest_start_after() {  # count
    tail -n +"$(( $1 + 2 ))" "$home/requests.txt" | grep '^#.* GET /big.bin ' \
        | awk '{ n = split($0, f, "bytes="); if (n < 2) { print 0 } else { split(f[2], r, "-"); print r[1] } }' \
        | sort -n | head -1
}
same_file() { cmp -s "$home/Downloads/big.bin" "$home/served/big.bin"; }

dialog() { window_named 'Add Download'; }
dialog_shown() { [ -n "$(dialog)" ]; }
focused_on() { [ -n "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
has_row() { [ "$(sql "SELECT count(*) FROM downloads WHERE source = '$url'")" -eq 1 ]; }

# Typed into the Add dialog of the toolbar's "+" (the browser service's
# fixed port may be another run's on a shared machine).
add_link() {
    # The content below a 25 px title bar and inside 5 px borders.
    xdotool mousemove $((X + 5 + 19)) $((Y + 25 + 24)) && sleep 0.3 && xdotool click 1
    wait_until 10 dialog_shown || fail "toolbar + opened no Add dialog"
    wait_until 10 focused_on "$(dialog)" || fail "the Add dialog never got the keyboard focus"
    xdotool type --delay 20 "$url"
    sleep 0.3
    xdotool key Return
    wait_until 10 has_row || fail "the typed link added no row"
}

# One start on a new X server, the download running in it for a few
# seconds; then that server is killed with the signal.
round() {  # number signal
    local n="$1" signal="$2" before stored first_chunk
    log="$home/qor-$n.log"
    fail_logs=("$log" "$home/xvfb.log")
    start_display
    before=$(requests)
    stored=0 first_chunk=0
    [ "$n" -eq 1 ] || { stored=$(stored_bytes); first_chunk=$(chunks | tr -c '0-9' ' ' | awk '{ print $1 }'); }
    start_program
    await_main_window 30
    [ "$n" -eq 1 ] && add_link
    wait_until 20 transfer_since "$before" || fail "round $n: the download did not run"
    if [ "$n" -gt 1 ]; then
        local first
        first=$(lowest_start_after "$before")
        [ "$first" -gt 0 ] 2>/dev/null || fail "round $n: the download began again at byte ${first:-?} (stored: $stored bytes)"
        [ "$first" = "$first_chunk" ] \
            || fail "round $n: the first range begins at $first, not where the first chunk's stored progress ends ($first_chunk)"
    fi
    sleep 3

    kill -"$signal" "$xvfb"
    wait_exit "$xvfb" 10 || fail "round $n: the X server did not end"
    wait_exit "$pid" 10 || fail "round $n: the program went on for 10 s after its X server's SIG$signal"
    [ "$rc" -lt 128 ] || fail "round $n: the program ended by signal $((rc - 128)) after its X server's SIG$signal"
    [ "$rc" -eq 0 ] || fail "round $n: exit status $rc after its X server's SIG$signal"
    [ "$(grep -c -F "$lost_line" "$log")" -eq 1 ] || fail "round $n: not one line '$lost_line' on stderr"
    grep -q "Manager shutting down" "$log" || fail "round $n: the downloads were not shut down"
    no_assertions "$log"
    [ "$(stored_bytes)" -gt "$stored" ] || fail "round $n: stored progress $(stored_bytes) bytes, $stored before the round"
    echo "round $n, SIG$signal: status $rc, stored $(stored_bytes) bytes"
}
transfer_since() { [ "$(lowest_start_after "$1")" != "" ]; }

round 1 KILL
round 2 TERM
round 3 KILL
round 4 TERM

# The server killed at set points of a start, the program held there by a
# debugger: in the check that a display answers (main's own connection),
# and while the toolkit opens its display. The first refuses the start as
# no display does, the second ends it in order; neither through Xlib's
# exit(1), which tears down a half-made start with leak reports.
stop_at() {  # Xlib function, expected status, expected line
    local fn="$1" status="$2" line="$3" out
    log="$home/qor-at-$fn.log"
    fail_logs=("$log" "$home/xvfb.log")
    start_display
    timeout 120 gdb -q -batch -nx -ex 'set breakpoint pending on' -ex 'set startup-with-shell off' \
        -ex 'handle SIGPIPE nostop noprint' -ex "break $fn" -ex run -ex "shell kill -KILL $xvfb" \
        -ex delete -ex continue --args "$qor" > "$log" 2>&1
    wait_exit "$xvfb" 10 || fail "at $fn: the X server did not end"
    out=$(grep -o 'exited normally\|exited with code [0-9]*' "$log" | tail -1)
    [ -n "$out" ] || fail "at $fn: the program did not end by itself"
    [ "$out" = "exited normally" ] && out=0 || out=$((10#${out##* }))
    [ "$out" -eq "$status" ] || fail "at $fn: exit status $out, not $status"
    grep -q -F "$line" "$log" || fail "at $fn: no line '$line' on stderr"
    ! grep -q "X connection to .* broken" "$log" || fail "at $fn: Xlib's own end"
    no_assertions "$log"
    echo "the X server killed at the program's first $fn: status $status, '$line'"
}
stop_at XCloseDisplay 1 "a graphical display is needed for the window and the tray icon"
stop_at XInternAtom 0 "$lost_line"

# The server killed in the first second of a start, at moments spread
# from 0.05 s to 1 s: before the program's check, while the toolkit opens
# its display, while the list and the service start, and with the download
# running. Each start must end by itself, by status 0 or 1 (never a signal),
# saying why on stderr, with no assertion or leak report, and keep the
# progress stored (the list never goes back, the file stays whole).
refusal_line="a graphical display is needed for the window and the tray icon"
refused=0 stopped=0
for i in $(seq 0 19); do
    delay=$(awk -v i="$i" 'BEGIN { printf "%.2f", 0.05 + i * 0.95 / 19 }')
    signal=$([ $((i % 2)) -eq 0 ] && echo KILL || echo TERM)
    log="$home/qor-start-$i.log"
    fail_logs=("$log" "$home/xvfb.log")
    start_display
    stored=$(stored_bytes)
    start_program
    sleep "$delay"
    kill -"$signal" "$xvfb"
    wait_exit "$xvfb" 10 || fail "start $i: the X server did not end"
    wait_exit "$pid" 15 || fail "start $i: the program went on for 15 s after its X server's SIG$signal ${delay} s into its start"
    [ "$rc" -lt 128 ] || fail "start $i: the program ended by signal $((rc - 128)) after its X server's SIG$signal ${delay} s into its start"
    no_assertions "$log"
    if grep -q -F "$lost_line" "$log"; then
        [ "$rc" -eq 0 ] || fail "start $i: status $rc after '$lost_line'"
        ! grep -q "Starting download manager" "$log" || grep -q "Manager shutting down" "$log" \
            || fail "start $i: the downloads were started but not shut down"
        stopped=$((stopped + 1))
    elif grep -q -F "$refusal_line" "$log"; then
        [ "$rc" -eq 1 ] || fail "start $i: status $rc after '$refusal_line'"
        refused=$((refused + 1))
    else
        fail "start $i: status $rc and no word of the display, SIG$signal ${delay} s into the start"
    fi
    [ "$(sql 'PRAGMA integrity_check')" = ok ] || fail "start $i: the database is damaged"
    [ "$(stored_bytes)" -ge "$stored" ] || fail "start $i: stored progress went back from $stored to $(stored_bytes) bytes"
done
echo "the X server killed 20 times 0.05-1 s into a start: $refused refused, $stopped stopped in order"

# The rest, on a display that stays.
log="$home/qor-last.log"
fail_logs=("$log" "$home/xvfb.log")
start_display
before=$(requests)
start_program
await_main_window 30
wait_until 20 transfer_since "$before" || fail "last start: the download did not run"
[ "$(lowest_start_after "$before")" -gt 0 ] || fail "last start: the download began again at byte 0"
wait_until 120 same_file || fail "the finished file differs from the one served"
stop_program
no_assertions "$log"
echo "the X server killed 4 times under a download: each time an orderly end, and the download resumed and whole"
