#!/usr/bin/env bash
# The program as a user starts it: under a display, with a fresh HOME.
# Start-up logs its steps in order, a second start hands over and exits 0,
# SIGTERM ends the first one through its normal shutdown, also when nobody
# reads its stderr any more.
set -u
qor="$1"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool
fresh_home
log="$home/first.log"
fail_logs=("$log")

start_program
wait_until 10 grep -q "Starting extension service" "$log" || fail "no start-up"
sleep 0.5

timeout 10 "$qor" 2> "$home/second.log"
[ $? -eq 0 ] || fail "second start did not exit 0"
grep -q "Starting Zorvo" "$home/second.log" && fail "second start ran a start-up of its own"

# Options are answered by the new process itself, not handed over.
[ "$(timeout 10 "$qor" --version 2>/dev/null)" = "qor 46" ] || fail "--version beside a running instance"

kill -TERM "$pid"
wait_exit "$pid" 10 || fail "SIGTERM did not end the program"
[ "$rc" -eq 0 ] || fail "exit code after SIGTERM"

expected="Starting Zorvo Download Manager!
Setting look and feel
Setting up languages
Initialising DB
Starting download manager
Starting extension service
Manager shutting down"
actual=$(grep -x -F -e "Starting Zorvo Download Manager!" -e "Setting look and feel" -e "Setting up languages" \
         -e "Initialising DB" -e "Starting download manager" -e "Starting extension service" \
         -e "Manager shutting down" "$log")
[ "$actual" = "$expected" ] || fail "start-up and shutdown lines out of order: $actual"

mode=$(stat -c '%a' "$home/.config/qor/qor.db")
[ "$mode" = "600" ] || fail "database mode $mode"
mode=$(stat -c '%a' "$home/.config/qor")
[ "$mode" = "700" ] || fail "folder mode $mode"

# stderr's reader goes away after the first byte (as in "qor 2>&1 | head -c 1"):
# the log lines after it must not end the program with SIGPIPE (status 141);
# SIGTERM still runs the whole shutdown, which removes the socket.
mkfifo "$home/stderr.fifo"
head -c 1 < "$home/stderr.fifo" > /dev/null &
reader=$!
track "$reader"
"$qor" 2> "$home/stderr.fifo" &
pid=$!
track "$pid"
wait_exit "$reader" 20 || fail "the reader of stderr got no byte"
shown_or_ended() { has_window qor || process_ended "$pid"; }
wait_until 10 shown_or_ended
process_ended "$pid" && { stop_process "$pid"; fail "ended during start-up with a closed stderr, status $rc"; }
kill -TERM "$pid"
wait_exit "$pid" 10 || fail "SIGTERM did not end the program with a closed stderr"
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM with a closed stderr"
[ -e "$home/.config/qor/qor.sock" ] && fail "with a closed stderr the shutdown did not run"

echo "start, hand-over, SIGTERM shutdown, closed stderr: ok"
