#!/usr/bin/env bash
# The tray icon docks in lxpanel's tray at every start, under openbox and
# under xfwm4 (compositor off), 10 starts each. lxpanel ignores a second
# request for a window it has seen: an icon window that a window manager
# framed before the tray took it (mapped on the root by the program) was
# never docked, in about 4 starts in 10.
# Runs in a network namespace of its own, so it needs not run alone.
set -u
qor="$1"
artefacts="$2"
starts="${3:-10}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool xdotool xwininfo xprop import openbox xfwm4 lxpanel
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A panel of the tray alone, at the bottom.
mkdir -p "$home/.config/lxpanel/qor/panels"
cat > "$home/.config/lxpanel/qor/panels/panel" <<'CONFIG'
Global {
    edge=bottom
    align=left
    widthtype=percent
    width=100
    height=26
    setdocktype=1
    setpartialstrut=1
}
Plugin {
    type = tray
}
CONFIG

panel_shown() { [ -n "$(xdo_walk search --onlyvisible --class '^lxpanel$' | head -1)" ]; }

for wm in openbox xfwm4; do
    case "$wm" in
        openbox) openbox --sm-disable > "$home/wm.log" 2>&1 & ;;
        xfwm4) xfwm4 --compositor=off --sm-client-disable > "$home/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
    track "$wm_pid"
    wait_until 10 window_manager_ready || fail "$wm did not start"
    lxpanel --profile qor > "$home/lxpanel.log" 2>&1 &
    panel_pid=$!
    track "$panel_pid"
    fail_logs=("$log" "$home/wm.log" "$home/lxpanel.log")
    wait_until 20 panel_shown || fail "no lxpanel under $wm"

    for i in $(seq 1 "$starts"); do
        start_program
        await_main_window 30
        wait_until 20 icon_shown_in lxpanel || fail "$wm with lxpanel, start $i: the icon is not shown in the tray"
        [ "$i" -eq 1 ] && shot_icon "tray-$wm-lxpanel.png"
        stop_program
    done
    echo "$wm with lxpanel: the icon docked at $starts starts of $starts"

    stop_process "$panel_pid"
    stop_process "$wm_pid"
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
done

no_assertions "$log"
echo "tray: docked in lxpanel at every start, $starts under openbox and $starts under xfwm4"
