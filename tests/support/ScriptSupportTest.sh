#!/usr/bin/env bash
# The script helpers' cleanup can end nothing but what the script started.
# Each case runs a small script that sources the helpers and ends early, as
# a child in this shell's process group (a "kill 0" there would end this
# shell too), beside a process of ours it must leave alone.
set -u
# A group of our own, so that a broken cleanup ends this test, not its runner.
if [ -z "${QOR_OWN_GROUP:-}" ]; then
    QOR_OWN_GROUP=1 exec setsid --wait bash "$0" "$@"
fi
support="$(cd "$(dirname "$0")" && pwd)/ScriptSupport.sh"
work=$(mktemp -d)
sleep 600 &
bystander=$!
trap 'kill "$bystander" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
check() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name | script body after sourcing | exit status | text its output must hold
cases=(
    "fails before starting anything|fail early|1|FAIL: early"
    "a zero id is refused|track 0|1|track: '0' is no process id"
    "an empty id is refused|track ''|1|track: '' is no process id"
    "a negative id is refused|track -1|1|is no process id"
    "the caller is no child|track \$PPID|1|is not a process this script started"
    "a process of the caller is no child|track $bystander|1|is not a process this script started"
    "a started process ends with the script|sleep 600 & track \$!; echo \$! > $work/child; fail late|1|FAIL: late"
    "a missing tool names its package|PATH=/nonexistent; require_tool xwininfo|1|xwininfo is missing: install the package x11-utils"
    "a normal end|sleep 600 & track \$!; echo \$! > $work/child; echo done|0|done"
)

for c in "${cases[@]}"; do
    IFS='|' read -r name body status text <<< "$c"
    rm -f "$work/child"
    out=$(bash -c "set -u; . '$support'; $body" 2>&1)
    rc=$?
    [ "$rc" = "$status" ] || check "$name: exit $rc, expected $status ($out)"
    case "$out" in *"$text"*) ;; *) check "$name: output '$out' lacks '$text'" ;; esac
    kill -0 "$bystander" 2>/dev/null || { check "$name: the caller's process was killed"; sleep 600 & bystander=$!; }
    if [ -s "$work/child" ]; then
        child=$(cat "$work/child")
        kill -0 "$child" 2>/dev/null && { check "$name: the script's own process outlived it"; kill "$child"; }
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "script cleanup: ends its own processes only, refuses bad ids, names missing tools: ok"
