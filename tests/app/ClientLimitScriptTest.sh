#!/usr/bin/env bash
# The program started on an X server at its client limit (Xvfb -maxclients
# 64), with only a few connections left to take: the toolkit's own gets
# in, the program's own for its smaller requests may not. Some seconds
# later idle clients go and free 20 connections, then a tray (trayer)
# starts: the icon must be offered to it and shown there, and the main
# window must carry the UTF-8 name task bars read (_NET_WM_NAME). Both were
# lost for the whole run when the first try to connect failed.
# Runs in a network namespace of its own, so it needs not run alone.
set -u
qor="$1"
artefacts="$2"
free_at_start="${3:-3}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_tool Xvfb xdpyinfo xprop xwininfo xdotool trayer import
fresh_home
fail_logs=("$log" "$home/xvfb.log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An X server of the script's own taking 64 clients at most; sets xvfb and
# DISPLAY. Xvfb writes the number it took once it accepts clients, and
# ends when another server holds it.
start_limited_display() {
    local number
    for _ in $(seq 1 20); do
        : > "$home/number"
        Xvfb ":$(( 100 + RANDOM % 900 ))" -displayfd 1 -maxclients 64 -screen 0 1280x1024x24 -nolisten tcp \
            > "$home/number" 2>> "$home/xvfb.log" &
        xvfb=$!
        track "$xvfb"
        wait_until 30 number_or_end
        number=$(head -1 "$home/number")
        if [ -n "$number" ] && ! process_ended "$xvfb" && wait_until 10 xdpyinfo -display ":$number" > /dev/null 2>&1; then
            export DISPLAY=":$number"
            return 0
        fi
        stop_process "$xvfb"
    done
    fail "no X server started"
}
number_or_end() { [ -s "$home/number" ] || process_ended "$xvfb"; }

# Idle clients, one connection each (xprop prints the root's name once it
# is in, then waits for changes that never come).
holders=()
holder_settled() { [ -s "$1" ] || process_ended "$2"; }
fill_server() {
    local i out p
    for i in $(seq 1 100); do
        out="$home/holder.$i"
        xprop -root -spy WM_NAME > "$out" 2> /dev/null &
        p=$!
        track "$p"
        wait_until 10 holder_settled "$out" "$p"
        if [ ! -s "$out" ]; then
            stop_process "$p"
            return 0   # refused: the server is full
        fi
        holders+=("$p")
    done
    fail "the server took 100 clients: its limit is not in force"
}
free_slots() {  # count
    for _ in $(seq 1 "$1"); do
        stop_process "${holders[-1]}"
        unset 'holders[-1]'
    done
    sleep 0.5   # the server sees the connections close
}

start_limited_display
fill_server
echo "the server is full with ${#holders[@]} idle clients; $free_at_start freed for the program's start"
free_slots "$free_at_start"

start_program
# Nothing here may take a connection: the script's own tools would take the
# program's places. The program tries to get in meanwhile.
sleep 12
process_ended "$pid" && fail "the program ended on a full server"

free_slots 20
trayer --edge top --align right --widthtype pixel --width 100 --height 32 > "$home/trayer.log" 2>&1 &
track $!
fail_logs+=("$home/trayer.log")

await_main_window 20
name_hint() { xprop -id "$window" _NET_WM_NAME 2> /dev/null | grep -q '= "qor"$'; }
missing=()
wait_until 30 icon_shown_in trayer || missing+=("the icon is not shown in the tray")
wait_until 10 name_hint || missing+=("the main window has no _NET_WM_NAME")
shot client-limit.png
[ ${#missing[@]} -eq 0 ] || fail "once connections were free: ${missing[*]}"
shot_icon client-limit-tray.png

stop_program
no_assertions "$log"
echo "client limit: the icon shown in trayer and the window named once connections were free"
