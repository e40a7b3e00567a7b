#!/usr/bin/env bash
# The tray icon docks at every start: the program is started several times
# in a row (ended by SIGTERM, or killed at once) with trayer running, and
# each time the icon's window must end up inside the tray's panel, not as a
# window of its own on the root.
set -u
qor="$1"
starts="${2:-6}"
home=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        [ -n "$p" ] && [ "$p" -gt 1 ] && kill -9 "$p" 2>/dev/null
    done
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home"
unset XDG_CONFIG_HOME

fail() { echo "FAIL: $*"; exit 1; }
for tool in trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

wait_until() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
pids+=($!)
panel_found() { panel=$(xdotool search --name '^panel$' 2>/dev/null | head -1); [ -n "$panel" ]; }
wait_until 10 panel_found || fail "no trayer panel"

# The icon window carries our class; the main window is found by its name.
icon_in_tray() { xwininfo -tree -id "$panel" | grep -q '("qor" "qor")'; }
stray_icon() { xwininfo -root -children | grep '("qor" "qor")' | grep -qv '"qor": '; }
main_window() { [ -n "$(xdotool search --onlyvisible --name '^qor$' 2>/dev/null)" ]; }

check_starts() {
local i
for i in $(seq 1 "$starts"); do
    "$qor" 2>> "$home/qor.log" &
    pid=$!
    pids+=("$pid")
    wait_until 30 main_window || fail "start $i: no window"
    t0=$SECONDS; wait_until 30 icon_in_tray || fail "start $i: the tray icon is not in the tray ($(xwininfo -root -children | grep -c '("qor" "qor")') windows of ours on the root)"
    echo "start $i: docked after $((SECONDS - t0)) s"
    stray_icon && fail "start $i: a stray icon window on the root"
    if [ $((i % 2)) -eq 0 ]; then
        kill -9 "$pid"; wait "$pid" 2>/dev/null
    else
        kill -TERM "$pid"; wait "$pid" || fail "start $i: exit code after SIGTERM"
    fi
    wait_until 10 bash -c "! xwininfo -tree -id $panel | grep -q '(\"qor\" \"qor\")'" || fail "start $i: the icon stayed in the tray after the program ended"
done
}

check_starts

# Again under a window manager, which sees the icon window mapped on the
# root before the tray embeds it.
command -v openbox >/dev/null || fail "openbox is missing (scripts/setup.sh installs it)"
openbox >/dev/null 2>&1 &
pids+=($!)
starts=4
check_starts

echo "tray: the icon docked at every start, with and without a window manager"
