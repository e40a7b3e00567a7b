#!/usr/bin/env bash
# Runs a command on an X server of its own and returns its status. Many of
# these can start at once: a display number that another server took makes
# Xvfb exit, and the next number is tried ("xvfb-run -a" has two starts pick
# the same number and one of them fail). The server ends with the command.
set -u

if ! command -v Xvfb > /dev/null; then
    echo "OwnDisplay.sh: Xvfb is not installed (package xvfb)" >&2
    exit 1
fi

log=$(mktemp) || exit 1
xvfb_pid=
cleanup()
{
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2> /dev/null
        wait "$xvfb_pid" 2> /dev/null
    fi
    rm -f "$log"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -noreset: the display keeps its state between two starts of the program
# instead of resetting whenever its last client leaves.
# Xvfb writes the display number to its stdout once it accepts clients, and
# exits when the number is taken (its lock file decides a race). Numbers start
# high: a client with no DISPLAY falls back to :0, and a test that checks the
# program without a display must not find one there.
number=
for attempt in $(seq 1 20); do
    try=$(( 100 + RANDOM % 900 ))
    coproc XVFB { exec Xvfb ":$try" -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2> "$log"; }
    xvfb_pid=$XVFB_PID
    read -r -t 60 number <&"${XVFB[0]}"
    [ -n "$number" ] && break
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=
done
if [ -z "$number" ]; then
    echo "OwnDisplay.sh: Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
# A failure may be the server's: what it said goes with the test's output.
if [ "$status" -ne 0 ] && [ -s "$log" ]; then
    echo "OwnDisplay.sh: Xvfb on :$number said:" >&2
    cat "$log" >&2
fi
exit "$status"
