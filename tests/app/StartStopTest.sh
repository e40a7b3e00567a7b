#!/usr/bin/env bash
# The program as a user starts it: under a display, with a fresh HOME.
# Start-up logs its steps in order, a second start hands over and exits 0,
# SIGTERM ends the first one through its normal shutdown, also when nobody
# reads its stderr any more.
set -u
qor="$1"
home=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME

fail() { echo "FAIL: $*"; echo "--- log"; cat "$home/first.log"; exit 1; }

"$qor" 2> "$home/first.log" &
pid=$!

for _ in $(seq 1 100); do
    grep -q "Starting extension service" "$home/first.log" && break
    sleep 0.1
done
grep -q "Starting extension service" "$home/first.log" || fail "no start-up"
sleep 0.5

timeout 10 "$qor" 2> "$home/second.log"
[ $? -eq 0 ] || fail "second start did not exit 0"
grep -q "Starting Zorvo" "$home/second.log" && fail "second start ran a start-up of its own"

# Options are answered by the new process itself, not handed over.
[ "$(timeout 10 "$qor" --version 2>/dev/null)" = "qor 46" ] || fail "--version beside a running instance"

kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the program"
wait "$pid"
[ $? -eq 0 ] || fail "exit code after SIGTERM"

expected="Starting Zorvo Download Manager!
Setting look and feel
Setting up languages
Initialising DB
Starting download manager
Starting extension service
Manager shutting down"
actual=$(grep -x -F -e "Starting Zorvo Download Manager!" -e "Setting look and feel" -e "Setting up languages" \
         -e "Initialising DB" -e "Starting download manager" -e "Starting extension service" \
         -e "Manager shutting down" "$home/first.log")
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
"$qor" 2> "$home/stderr.fifo" &
pid=$!
wait "$reader"
for _ in $(seq 1 100); do
    [ -n "$(xdotool search --onlyvisible --name '^qor$' 2>/dev/null)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "ended during start-up with a closed stderr, status $?"; }
kill -TERM "$pid"
wait "$pid"
status=$?
[ $status -eq 0 ] || fail "exit status $status after SIGTERM with a closed stderr"
[ -e "$home/.config/qor/qor.sock" ] && fail "with a closed stderr the shutdown did not run"

echo "start, hand-over, SIGTERM shutdown, closed stderr: ok"
