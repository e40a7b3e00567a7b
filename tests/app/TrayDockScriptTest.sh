#!/usr/bin/env bash
# The tray icon docks at every start: the program is started 20 times in a
# row (ended by SIGTERM, or killed at once) with trayer running, and each
# time the icon's window must end up inside the tray's panel, not as a
# window of its own on the root, and the run must log no assertion. First
# with no window manager, then under one: there trayer asks the icon's
# window to close at most starts while it docks (14 of 20 here before the
# icon handled the request). Last, under the window manager, the icon is
# let go from the tray and must find its way back.
set -u
qor="$1"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool trayer xdotool xwininfo openbox
fresh_home
fail_logs=("$log")

trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
track $!
panel_found() { panel=$(xdo_walk search --name '^panel$' | head -1); [ -n "$panel" ]; }
wait_until 10 panel_found || fail "no trayer panel"

# The icon window carries our class and no name; the main window is named.
icon_in_tray() { xwininfo -tree -id "$panel" | grep -q '("qor" "qor")'; }
icon_gone() { ! icon_in_tray; }
stray_icon() { xwininfo -root -children | grep '("qor" "qor")' | grep -qv '"qor": '; }

check_starts() {  # count
    local i
    for i in $(seq 1 "$1"); do
        start_program
        await_main_window 30
        local t0=$SECONDS
        wait_until 30 icon_in_tray || fail "start $i: the tray icon is not in the tray"
        echo "start $i: docked after $((SECONDS - t0)) s"
        stray_icon && fail "start $i: a stray icon window on the root"
        if [ $((i % 2)) -eq 0 ]; then
            stop_process "$pid" KILL
        else
            stop_program
        fi
        wait_until 10 icon_gone || fail "start $i: the icon stayed in the tray after the program ended"
        grep "JUCE Assertion failure" "$log" && fail "start $i: an assertion"
    done
}

check_starts 6

# A window manager sees the icon window mapped on the root before the tray
# embeds it.
openbox >/dev/null 2>&1 &
track $!
check_starts 14

# An icon the tray lets go while a window manager runs is mapped by the
# manager as a window of its own, in a frame of its: the program must see it
# as out of the tray and get it back there.
start_program
await_main_window 30
wait_until 30 icon_in_tray || fail "stray: the tray icon is not in the tray at first"
icon=$(xwininfo -tree -id "$panel" | grep '("qor" "qor")' | awk '{ print $1 }' | head -1)
xdotool windowreparent "$icon" "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
xdotool windowmap "$icon"
managed() { xprop -id "$icon" WM_STATE 2>/dev/null | grep -q "window state: Normal"; }
wait_until 10 managed || fail "stray: the window manager did not take the icon window"
wait_until 30 icon_in_tray || fail "stray: the icon left in the window manager's frame did not go back to the tray"
stop_program
no_assertions "$log"

echo "tray: the icon docked at every start, with and without a window manager, and again after the tray let it go"
