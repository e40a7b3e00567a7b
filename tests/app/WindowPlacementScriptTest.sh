#!/usr/bin/env bash
# Where the program's windows show under openbox, which takes a new window
# into a frame made at 0,0 and moves the frame to the window's place after:
#  - 5 starts, each opening Queue Settings from the footer 4 times (each
#    opening maps a new window): the dialog is centred over the main window
#    every time, the first opening of a start too;
#  - 6 hides to the tray and shows (a second start) of the main window:
#    the window stays where it was, and the stored window_state holds that
#    place, never 0,0;
#  - the main window and the dialog carry their titles as _NET_WM_NAME;
#  - 3 starts whose update check (qor_test_server, $4) is answered at once
#    with a newer version, the main window away from the screen's centre:
#    the prompt is a dialog of the main window (WM_TRANSIENT_FOR) and
#    centred over it.
# openbox runs with $2 preloaded, which pauses it after each server ungrab:
# the moment its frames sit at 0,0 grows from well under a millisecond to
# 100 ms, so a position read in that moment shows in every few starts.
set -u
qor="$1"
slow_ungrab="$2"
artefacts="$3"
server_bin="$4"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool xdotool xprop import openbox trayer sqlite3
[ -f "$slow_ungrab" ] || fail "no preload library $slow_ungrab"
[ -x "$server_bin" ] || fail "no test server at $server_bin"
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
track $!
LD_PRELOAD="$slow_ungrab" openbox --sm-disable > "$home/openbox.log" 2>&1 &
track $!
fail_logs+=("$home/openbox.log")
wait_until 10 window_manager_ready || fail "openbox did not start"
sleep 1

net_wm_name() { xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }

# Whether the window named lies centred (5 px) over the main window.
centred_over_main() {  # name
    geometry "$main" || return 1
    local mx=$(( X + WIDTH / 2 )) my=$(( Y + HEIGHT / 2 ))
    geometry "$(window_named "$1")" || return 1
    local dx=$(( X + WIDTH / 2 - mx )) dy=$(( Y + HEIGHT / 2 - my ))
    [ "${dx#-}" -le 5 ] && [ "${dy#-}" -le 5 ]
}

# The stored window_state is empty or the main window's place (now, or as
# last seen when it is gone).
state_is_where_main_is() {
    geometry "$main" 2>/dev/null
    local state
    state=$(setting window_state)
    [ -z "$state" ] || [ "${state%% frame*}" = "$X $Y $WIDTH $HEIGHT" ]
}

# --- 20 openings of Queue Settings, the first of each of 5 starts among them ---
misplaced=0
for start in $(seq 1 5); do
    rm -rf "$home/.config"
    start_program
    await_main_window 30
    main=$window
    for opening in 1 2 3 4; do
        # The footer's third button (content 400 x 600 at 5,30; footer 32 high).
        xdotool mousemove --window "$main" 245 617 click 1
        wait_until 10 has_window "Queue Settings" || fail "start $start, opening $opening: no Queue Settings"
        dialog=$(window_named "Queue Settings")
        sleep 0.4
        if ! centred_over_main "Queue Settings"; then
            misplaced=$(( misplaced + 1 ))
            echo "start $start, opening $opening: Queue Settings at $X,$Y; $(xprop -id "$dialog" WM_NORMAL_HINTS | grep location)"
            [ "$misplaced" -eq 1 ] && shot placement-misplaced.png
        fi
        if [ "$start$opening" = 11 ]; then
            shot placement-queue-settings.png
            [ "$(net_wm_name "$main")" = qor ] || fail "main window _NET_WM_NAME: '$(net_wm_name "$main")'"
            [ "$(net_wm_name "$dialog")" = "Queue Settings" ] || fail "dialog _NET_WM_NAME: '$(net_wm_name "$dialog")'"
        fi
        key_closing "$dialog" Escape
        wait_until 5 no_window "Queue Settings" || fail "start $start, opening $opening: Escape left Queue Settings open"
    done
    geometry "$main"
    stop_program
    state_is_where_main_is || fail "start $start: window_state '$(setting window_state)', the window was at $X,$Y"
done
[ "$misplaced" -eq 0 ] || fail "Queue Settings was not centred over the main window in $misplaced of 20 openings"

# --- hides and shows of the main window ----------------------------------------
rm -rf "$home/.config"
start_program
await_main_window 30
main=$window
geometry "$main"
home_x=$X home_y=$Y
for cycle in $(seq 1 6); do
    # The close button hides the window to the tray; a second start shows it.
    xdotool mousemove --window "$main" $(( WIDTH - 12 )) 12 click 1
    wait_until 5 no_window qor || fail "cycle $cycle: close did not hide the window"
    timeout 10 "$qor" > /dev/null 2>&1 || fail "cycle $cycle: the second start did not exit 0"
    wait_until 5 has_window qor || fail "cycle $cycle: the window did not come back"
    sleep 0.8   # past the state's write delay
    geometry "$main"
    [ "$X" -eq "$home_x" ] && [ "$Y" -eq "$home_y" ] \
        || fail "cycle $cycle: the window came back at $X,$Y instead of $home_x,$home_y"
    wait_until 3 state_is_where_main_is \
        || fail "cycle $cycle: window_state '$(setting window_state)' while the window is at $X,$Y"
done
xdotool mousemove --window "$main" 245 617 click 1
wait_until 10 has_window "Queue Settings" || fail "no Queue Settings after the shows"
sleep 0.4
centred_over_main "Queue Settings" || fail "Queue Settings at $X,$Y after the shows, not over the main window"
geometry "$main"
stop_program
state_is_where_main_is || fail "window_state '$(setting window_state)' at the end, window at $home_x,$home_y"

# --- the update prompt at start ------------------------------------------------
serve_newer_version "$server_bin"
# The main window away from the screen's centre, where an unowned prompt goes.
sql "insert or replace into settings (key, value) values ('window_state', '100 80 410 635');"
for start in 1 2 3; do
    start_program
    await_main_window 30
    main=$window
    wait_until 15 has_window_matching '^A new version' || fail "start $start: no update prompt"
    prompt=$(window_matching '^A new version')
    sleep 0.5
    [ "$start" -eq 1 ] && shot placement-update-prompt.png
    owner=$(xprop -id "$prompt" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$owner" ] && [ $(( owner )) -eq $(( main )) ] \
        || fail "start $start: the update prompt's WM_TRANSIENT_FOR is '${owner:-none}', not the main window $(printf '0x%x' "$main")"
    centred_over_main 'A new version.*' \
        || fail "start $start: the update prompt at $X,$Y (${WIDTH}x$HEIGHT) is not centred over the main window"
    stop_program
done
stop_process "$update_server_pid"

no_assertions "$log"
echo "placement under openbox: Queue Settings centred in 20 openings over 5 starts, the main window kept through 6 hides and shows, titles as _NET_WM_NAME, the update prompt at start a dialog of the main window centred over it in 3 starts: ok (screenshots in $artefacts)"
