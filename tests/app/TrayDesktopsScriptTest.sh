#!/usr/bin/env bash
# The tray icon on desktops other than openbox with trayer, each start of
# the real program on a display of this script's:
#  - xfwm4 with trayer, 3 starts: docked and shown, and after the first 8 s
#    never asked into the tray again (xfwm4 leaves WM_STATE Normal on a
#    docked icon; trayer moves an icon it is asked for to a new slot);
#  - openbox with tint2, 3 starts, and 2 with tint2 as it runs without a
#    compositor (disable_transparency), where it embeds no 32-bit icon:
#    docked and shown;
#  - i3 with i3bar, 10 starts: docked and shown; then i3 is made to take the
#    icon as a tiled window of its own, and the icon must get back to i3bar;
#  - fluxbox and icewm, each with the tray it runs itself, 2 starts each:
#    docked, and still shown 10 s later.
# A screenshot of each tray goes to $2.
set -u
qor="$1"
artefacts="$2"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xwininfo xprop import trayer xfwm4 openbox tint2 i3 i3bar fluxbox icewm
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Docked: inside the tray's window (tray_window names it), and shown.
docked() {
    icon=$(tray_icon_window)
    [ -n "$icon" ] && xwininfo -tree -id "$tray_window" | grep -q "^ *$icon " \
        && xwininfo -id "$icon" | grep -q "Map State: IsViewable"
}

start_desktop() {  # window manager, then its tray command
    local wm=$1; shift
    "$wm" "${wm_args[@]}" > "$home/wm.log" 2>&1 &
    wm_pid=$!
    track "$wm_pid"
    wait_until 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" || fail "$wm did not start"
    if [ $# -gt 0 ]; then
        "$@" > "$home/tray.log" 2>&1 &
        tray_pid=$!
        track "$tray_pid"
    fi
    fail_logs=("$log" "$home/wm.log" "$home/tray.log")
}

stop_desktop() {
    [ -n "${tray_pid:-}" ] && stop_process "$tray_pid"
    tray_pid=
    stop_process "$wm_pid"
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
}

find_tray() {  # window name pattern
    tray_window=$(xdo_walk search --name "$1" | head -1)
    [ -n "$tray_window" ]
}

start_docked() {  # what, start number
    start_program
    await_main_window 30
    wait_until 30 docked || fail "$1, start $2: the icon is not shown in the tray"
}

# --- xfwm4 and trayer -----------------------------------------------------------
wm_args=(--compositor=off --sm-client-disable)
start_desktop xfwm4 trayer --edge top --align right --widthtype pixel --width 100 --height 32
wait_until 10 find_tray '^panel$' || fail "no trayer panel"
for i in 1 2 3; do
    start_docked "xfwm4 with trayer" "$i"
    t0=$SECONDS
    sleep 8
    docked || fail "xfwm4 with trayer, start $i: the icon left the tray"
    socket=$(parent_of "$icon")
    # Asked again, trayer would move the icon to a new socket: two of the
    # program's longest intervals between asks.
    for _ in $(seq 1 16); do
        sleep 1
        [ "$(parent_of "$icon")" = "$socket" ] || fail "xfwm4 with trayer, start $i: the icon moved to another slot after $((SECONDS - t0)) s"
    done
    [ "$i" -eq 1 ] && shot "tray-xfwm4-trayer.png" "120x40+1160+0"
    stop_program
done
stop_desktop

# --- openbox and tint2 ------------------------------------------------------------
# A panel of the tray alone: the default one loads icon themes first, which
# took more than half a minute on a loaded machine. tint2 runs as it does
# with a compositor (it names a 32-bit visual for its icons) and as it does
# without (disable_transparency: a 24-bit one, where a 32-bit icon cannot
# be embedded).
wm_args=(--sm-disable)
for variant in composited opaque; do
    write_tint2rc "$home/tint2rc" "$variant"
    start_desktop openbox tint2 -c "$home/tint2rc"
    wait_until 10 find_tray '^tint2$' || fail "no tint2 panel ($variant)"
    wait_until 30 grep -q "systray started" "$home/tray.log" || fail "tint2 did not start its tray ($variant)"
    for i in $(seq 1 $([ "$variant" = opaque ] && echo 2 || echo 3)); do
        start_docked "openbox with tint2 ($variant)" "$i"
        [ "$i" -eq 1 ] && shot_icon "tray-openbox-tint2-$variant.png"
        stop_program
    done
    grep "cannot embed" "$home/tray.log" && fail "tint2 ($variant) could not embed the icon"
    stop_desktop
done

# --- i3 and i3bar -------------------------------------------------------------------
cat > "$home/i3.config" <<'CONFIG'
# i3 config file (v4)
font pango:DejaVu Sans Mono 8
bar {
}
CONFIG
wm_args=(-c "$home/i3.config")
start_desktop i3
wait_until 10 find_tray '^i3bar for output' || fail "no i3bar"
for i in $(seq 1 10); do
    start_docked "i3 with i3bar" "$i"
    [ "$i" -eq 10 ] && break
    stop_program
done
shot "tray-i3bar.png" "200x20+1080+1004"

# i3 takes a window mapped on the root as a tiled window of its own: there
# the tray's requests alone never brought the icon back. The program may see
# the icon out of the tray before i3 takes it up, or soon after: either way
# it offers i3bar a new window and lets the one on the root go.
stray=$icon
xdotool windowreparent "$stray" "$(root_window)"
xdotool windowmap "$stray"
stray_taken=no
stray_managed() { xprop -id "$stray" WM_STATE 2>/dev/null | grep -q "window state: Normal"; }
back_in_bar() {
    stray_managed && stray_taken=yes
    docked && [ "$icon" != "$stray" ]
}
stray_gone() { ! stray_managed; }
wait_until 30 back_in_bar || fail "the icon out of i3bar did not come back to it"
wait_until 10 stray_gone || fail "i3 kept the icon's old window as a window of its own"
echo "i3: the icon put on the root came back to i3bar in a new window (i3 had taken the old one: $stray_taken)"
stop_program
stop_desktop

# --- fluxbox and icewm, each with its own tray -------------------------------------
# Their tray's sockets are the manager's own windows: the icon is docked
# while it sits in one, shown, and the manager lists it as no client.
docked_in_manager() {
    icon=$(tray_icon_window)
    [ -n "$icon" ] && [ -n "$(parent_of "$icon")" ] \
        && [ "$(parent_of "$icon")" != "$(xwininfo -root | awk '/Window id:/ { print $4 }')" ] \
        && xwininfo -id "$icon" | grep -q "Map State: IsViewable" \
        && ! xprop -root _NET_CLIENT_LIST | grep -q "$icon"
}
mkdir -p "$home/.fluxbox"
echo "background: none" > "$home/.fluxbox/overlay"   # no wallpaper message box
for wm in fluxbox icewm; do
    wm_args=()
    start_desktop "$wm"
    for i in 1 2; do
        start_program
        await_main_window 30
        wait_until 30 docked_in_manager || fail "$wm, start $i: the icon is not shown in $wm's tray"
        sleep 10
        docked_in_manager || fail "$wm, start $i: the icon left $wm's tray or was hidden"
        [ "$i" -eq 1 ] && shot "tray-$wm.png" "240x40+1040+984"
        stop_program
    done
    stop_desktop
done

no_assertions "$log"
echo "tray: shown in the tray under xfwm4 with trayer (3 starts, no new slot after 8 s), openbox with tint2 (3, and 2 without transparency), i3 with i3bar (10, and back from a tiled window), fluxbox and icewm with their own trays (2 each)"
