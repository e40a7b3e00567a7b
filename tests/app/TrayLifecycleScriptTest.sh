#!/usr/bin/env bash
# The tray icon follows the tray through its life, under xfwm4 (compositor
# off), each tray once: trayer, tint2 and xfce4-panel (a panel of its tray
# plugin alone).
#  - The tray starts after the program, as an autostart beside the panel
#    does: the icon must be shown in it within a few seconds. Before it
#    (with trayer), closing the window minimises it; once the icon is in
#    the tray, closing hides it.
#  - The tray is killed (SIGKILL, as a crash) and started again: the icon
#    must come back (tint2 destroys the icon's window when it dies), and
#    stay shown, not moved off-screen, past the program's next looks
#    (xfce4-panel moved it to -9999,-9999 about 8 s after it came back,
#    when the size hints lost the minimum size).
# Runs in a network namespace of its own, so it needs not run alone.
set -u
qor="$1"
artefacts="$2"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool xdotool xwininfo xprop import xfwm4 trayer tint2 xfce4-panel dbus-daemon
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

xfwm4 --compositor=off --sm-client-disable > "$home/wm.log" 2>&1 &
track $!
wait_until 10 window_manager_ready || fail "xfwm4 did not start"

# xfce4-panel reads its panels through xfconfd, which a session bus starts.
dbus-daemon --session --nofork --print-address=3 3> "$home/bus" > "$home/bus.log" 2>&1 &
track $!
wait_until 10 test -s "$home/bus" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$home/bus")
export DBUS_SESSION_BUS_ADDRESS

channel="$home/.config/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cat > "$channel/xfce4-panel.xml" <<'CONFIG'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
CONFIG
write_tint2rc "$home/tint2rc"

start_tray() {  # trayer | tint2 | xfce4-panel
    local out="$home/$1.log"
    case "$1" in
        trayer) trayer --edge top --align right --widthtype pixel --width 100 --height 32 >> "$out" 2>&1 & ;;
        tint2) tint2 -c "$home/tint2rc" >> "$out" 2>&1 & ;;
        xfce4-panel) PANEL_DEBUG=systray xfce4-panel >> "$out" 2>&1 & ;;
    esac
    tray_pid=$!
    track "$tray_pid"
    fail_logs=("$log" "$home/$1.log")
}

# Seconds, with a tenth, since the mark taken with since.
since() { mark=$(date +%s%N); }
elapsed() { local t=$(( ($(date +%s%N) - mark) / 100000000 )); echo "$((t / 10)).$((t % 10))"; }

icon_out_of() { ! icon_shown_in "$1"; }

for tray in trayer tint2 xfce4-panel; do
    start_program
    await_main_window 30
    [ -z "$(tray_icon_window)" ] || fail "$tray: an icon window with no tray to take it"

    if [ "$tray" = trayer ]; then
        # No tray: closing must leave the window reachable, minimised.
        title_button 12
        wait_until 5 minimised || fail "closed with no tray, the window is '$(wm_state)', not minimised"
        xdotool windowactivate "$window" 2>/dev/null
        wait_until 5 has_window qor || fail "the minimised window did not come back"
    else
        sleep 2   # the program's watch looks at least once with no tray
    fi

    since
    start_tray "$tray"
    wait_until 20 icon_shown_in "$tray" || fail "$tray started after the program: the icon is not shown in it"
    echo "$tray started late: the icon shown $(elapsed) s after the tray's start"
    shot_icon "tray-late-$tray.png"

    if [ "$tray" = trayer ]; then
        title_button 12
        wait_until 5 no_window qor || fail "closed with the icon in the tray, the window did not hide"
        [ "$(wm_state)" != Iconic ] || fail "closed with the icon in the tray, the window was minimised"
        timeout 10 "$qor" 2>/dev/null || fail "a second start did not exit 0"
        wait_until 5 has_window qor || fail "a second start did not bring the window back"
    fi

    stop_process "$tray_pid" KILL
    wait_until 10 icon_out_of "$tray" || fail "$tray killed: the icon still shows"
    sleep 2
    since
    start_tray "$tray"
    wait_until 20 icon_shown_in "$tray" || fail "$tray killed and started again: the icon is not shown in it"
    echo "$tray killed and started again: the icon shown $(elapsed) s after the tray's start"
    # Past the program's next looks at a docked icon and the moment JUCE
    # lets its window's buffer go (3 s without a paint): 10 s where the
    # icon was moved off-screen, a look 4 s on elsewhere.
    looks=2
    [ "$tray" = xfce4-panel ] && looks=5
    for _ in $(seq 1 "$looks"); do
        sleep 2
        icon_shown_in "$tray" || fail "$tray started again: the icon left the tray or the screen after $(elapsed) s ($(xwininfo -id "$icon" 2>/dev/null | grep -E 'Absolute|Map State' | tr -s ' \n' ' '))"
    done
    shot_icon "tray-restarted-$tray.png"

    stop_program
    stop_process "$tray_pid"
done

grep "cannot embed" "$home/tint2.log" && fail "tint2 could not embed the icon"
no_assertions "$log"
echo "tray: trayer, tint2 and xfce4-panel started after the program, killed and started again: the icon shown in each, and still shown after the program's next looks"
