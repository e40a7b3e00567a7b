#!/usr/bin/env bash
# The tray icon in a panel that hides itself, and the tray menu's Show, under
# openbox with tint2 hiding at the bottom of the screen (autohide = 1):
#  - with the pointer away, the panel hidden for 40 s: the icon keeps its
#    window (it was offered to the tray anew every few seconds, a new window
#    each time);
#  - the pointer on the screen's bottom edge shows the panel with the icon;
#  - closing the main window while the panel hides hides the window
#    (unmapped, not minimised): the icon is in reach;
#  - the tray menu's first item (Show) brings the window back, mapped, not
#    minimised and on top, from each way it can be out of sight, $3 times
#    each (default 3): hidden by its close button, minimised by its
#    minimise button, minimised by the window manager, and behind another
#    window.
# Runs in a network namespace of its own, so it needs not run alone.
set -u
qor="$1"
artefacts="$2"
rounds="${3:-3}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool xdotool xwininfo xprop xmessage import openbox tint2
fresh_home
fail_logs=("$log")

openbox --sm-disable > "$home/wm.log" 2>&1 &
track $!
wait_until 10 window_manager_ready || fail "openbox did not start"
write_tint2rc "$home/tint2rc" autohide
tint2 -c "$home/tint2rc" > "$home/tint2.log" 2>&1 &
track $!
fail_logs=("$log" "$home/tint2.log")
wait_until 30 grep -q "systray started" "$home/tint2.log" || fail "tint2 did not start its tray"

away() { xdotool mousemove 640 400; }
reveal() { xdotool mousemove 640 1023; }
panel() { xdo_walk search --class '^tint2$' | head -1; }
panel_height() { xwininfo -id "$(panel)" 2>/dev/null | awk '/^ *Height:/ { print $2 }'; }
panel_hidden() { local h; h=$(panel_height); [ -n "$h" ] && [ "$h" -le 4 ]; }
panel_open() { local h; h=$(panel_height); [ -n "$h" ] && [ "$h" -ge 20 ]; }

unmapped() { xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsUnMapped"; }
hidden() { unmapped && [ "$(wm_state)" != Iconic ]; }
# Back: mapped, WM_STATE Normal, not hidden in _NET_WM_STATE, and on top.
back() {
    [ "$(wm_state)" = Normal ] && ! xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN \
        && xwininfo -id "$window" 2>/dev/null | grep -q "Map State: IsViewable" && on_top qor
}

# The tray menu: any click on the icon opens it at the pointer; Show is its
# first item. The pointer rests on it until the panel has hidden again, as
# the panel does while a person reads the menu: the menu must stay open.
choose_show() {  # what
    reveal
    wait_until 10 icon_shown_in tint2 || fail "$1: the pointer on the panel's edge did not show the icon"
    local info ix iy menu
    info=$(xwininfo -id "$icon")
    ix=$(awk '/Absolute upper-left X:/ { print $4 }' <<< "$info")
    iy=$(awk '/Absolute upper-left Y:/ { print $4 }' <<< "$info")
    xdotool mousemove $((ix + 8)) $((iy + 8)) click 3
    wait_until 10 has_window menu || fail "$1: the tray menu did not open"
    menu=$(window_named menu)
    geometry "$menu"
    [ -n "${KEEP:-}" ] && shot "tray-menu.png"
    xdotool mousemove $((X + 40)) $((Y + 14))
    wait_until 10 panel_hidden || fail "$1: the panel did not hide with the pointer on the menu"
    sleep 0.5
    has_window menu || fail "$1: the menu closed by itself when the panel hid"
    # The menu looks at the button now and then: the button is held as long
    # as a person holds it.
    xdotool mousedown 1 && sleep 0.2 && xdotool mouseup 1
    wait_until 5 no_window menu || fail "$1: the menu stayed open"
}

start_program
await_main_window 30
away
wait_until 30 icon_held_by tint2 || fail "the icon is not in tint2's tray"
wait_until 10 panel_hidden || fail "tint2 did not hide with the pointer away ($(panel_height) px high)"

# 40 s hidden: one icon window throughout.
first=$icon
windows=$(
    for _ in $(seq 1 80); do
        tray_icon_window
        panel_hidden || echo "shown"
        sleep 0.5
    done | sort -u
)
grep -q shown <<< "$windows" && fail "the panel showed during the 40 s it should hide"
count=$(grep -c . <<< "$windows")
echo "40 s in the hidden panel: $count icon window(s)"
[ "$count" -eq 1 ] && [ "$windows" = "$first" ] || fail "the icon was put in a new window while the panel hid: $(tr '\n' ' ' <<< "$windows")"

reveal
wait_until 10 panel_open || fail "the pointer on the screen's edge did not show the panel"
wait_until 10 icon_shown_in tint2 || fail "the panel shown, the icon is not shown in it"
[ "$icon" = "$first" ] || fail "the icon came back in a new window once the panel showed"
shot_icon "tray-tint2-autohide.png"
away
wait_until 10 panel_hidden || fail "tint2 did not hide again"

# Closed while the panel hides: hidden, the icon is in reach.
title_button 12
wait_until 5 hidden || fail "closed with the icon in the hidden panel, the window is $(wm_state), not hidden"
sleep 1
[ "$(wm_state)" != Iconic ] || fail "closed with the icon in the hidden panel, the window was minimised"
choose_show "from hidden with the panel"
wait_until 10 back || fail "Show did not bring the hidden window back (WM_STATE $(wm_state))"
echo "hidden while the panel hid, then Show: back"

# Each way out of sight, then Show.
cover() {
    xmessage -geometry 900x900+0+0 "a window in front" > /dev/null 2>&1 &
    cover_pid=$!
    track "$cover_pid"
    wait_until 10 has_window xmessage || fail "no window to put in front"
    xdotool windowactivate "$(window_named xmessage)" 2>/dev/null
    wait_until 5 on_top xmessage
}
declare -A done_ways
for way in hidden minimise-button windowminimize behind; do
    done_ways[$way]=0
    for i in $(seq 1 "$rounds"); do
        away
        case "$way" in
            hidden) title_button 12; wait_until 5 hidden || fail "$way $i: the close button did not hide the window" ;;
            minimise-button) title_button 37; wait_until 5 minimised || fail "$way $i: the minimise button did not minimise the window" ;;
            windowminimize) xdotool windowminimize "$window"; wait_until 5 minimised || fail "$way $i: xdotool did not minimise the window" ;;
            behind) cover; on_top xmessage || fail "$way $i: the main window is not behind another" ;;
        esac
        choose_show "$way $i"
        if wait_until 10 back; then
            done_ways[$way]=$((done_ways[$way] + 1))
        else
            echo "$way $i: Show left the window $(wm_state) $(xprop -id "$window" _NET_WM_STATE 2>/dev/null)"
        fi
        if [ "$way" = behind ]; then
            stop_process "$cover_pid"
        fi
        # A second start brings the window back for the next round.
        timeout 10 "$qor" 2>/dev/null || fail "$way $i: a second start did not exit 0"
        wait_until 10 has_window qor || fail "$way $i: a second start did not bring the window back"
    done
    echo "Show after $way: back $((done_ways[$way])) of $rounds"
done
for way in hidden minimise-button windowminimize behind; do
    [ "${done_ways[$way]}" -eq "$rounds" ] || fail "Show after $way brought the window back ${done_ways[$way]} of $rounds times"
done

stop_program
no_assertions "$log"
echo "tray: in tint2 hiding itself the icon kept one window over 40 s, showed with the panel; Show brought the window back after each way out of sight, $rounds times each"
