#!/usr/bin/env bash
# Runs a command on an X server of its own and returns its status. Xvfb
# picks a free display number itself (-displayfd), so many of these can start
# at once; "xvfb-run -a" guesses a number first and two starts can pick the
# same one. The server ends with the command.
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

# Xvfb writes the display number to its stdout once it accepts clients.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2> "$log"; }
xvfb_pid=$XVFB_PID
number=
read -r -t 60 number <&"${XVFB[0]}"
if [ -z "$number" ]; then
    echo "OwnDisplay.sh: Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
exit "$status"
