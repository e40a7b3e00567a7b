#!/usr/bin/env bash
# The main window goes on screen once per start, in one system window, at
# its place: with no window manager and under openbox, qor_map_watch ($2)
# records every map of a window named "qor" during
#  - a first start: one map, centred (no window manager);
#  - a second start after the window was moved: one map, at the stored
#    place when no window manager runs (openbox places its frame itself),
#    and the window where it was left;
#  - a start that should be hidden while no tray runs: shown, one map, and
#    the log says why.
set -u
qor="$1"
watch_bin="$2"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool xdotool xprop openbox sqlite3
[ -x "$watch_bin" ] || fail "no map watcher at $watch_bin"
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
maps="$home/maps.txt"

"$watch_bin" > "$maps" 2>&1 &
track $!
wait_until 10 grep -q '^ready$' "$maps" || fail "the map watcher did not start"

read -r screen_w screen_h < <(xdotool getdisplaygeometry)

barriers() { grep -c '^barrier$' "$maps"; }
barrier_passed() { [ "$(barriers)" -gt "$1" ]; }

# One start: the maps of windows named qor from start to stop, into $seen
# (their lines) and $count; X and Y hold the window's place before the stop.
start_counted() {  # what
    local before passed
    before=$(grep -c '^map .* qor$' "$maps")
    start_program
    await_main_window 30
    sleep 0.5
    geometry "$window"
    stop_program
    # Once the watcher has seen a change made after the stop, it has printed
    # every map of the start.
    passed=$(barriers)
    xprop -root -f QOR_MAP_BARRIER 32c -set QOR_MAP_BARRIER "$(( passed + 1 ))"
    wait_until 10 barrier_passed "$passed" || fail "$1: the map watcher is stuck"
    seen=$(grep '^map .* qor$' "$maps" | tail -n +$(( before + 1 )))
    count=$(printf '%s\n' "$seen" | grep -c .)
    echo "$1: $count map(s): $(printf '%s' "$seen" | tr '\n' ';')"
    [ "$count" -eq 1 ] || fail "$1: the main window was mapped $count times"
}

first_map_at() {  # x y [pixels off allowed]
    local x y dx dy
    read -r _ _ x y _ <<< "$(printf '%s\n' "$seen" | head -1)"
    dx=$(( x - $1 )) dy=$(( y - $2 ))
    [ "${dx#-}" -le "${3:-0}" ] && [ "${dy#-}" -le "${3:-0}" ]
}

for wm in none openbox; do
    rm -rf "$home/.config"
    if [ "$wm" = openbox ]; then
        openbox --sm-disable > "$home/openbox.log" 2>&1 &
        wm_pid=$!
        track "$wm_pid"
        fail_logs+=("$home/openbox.log")
        wait_until 10 window_manager_ready || fail "openbox did not start"
        sleep 1
    fi

    start_counted "first start ($wm)"
    if [ "$wm" = none ]; then
        # Content 400 x 600, a 25 px title bar and 5 px borders.
        first_map_at $(( (screen_w - 410) / 2 )) $(( (screen_h - 635) / 2 )) 2 \
            || fail "first start ($wm): mapped at $(printf '%s' "$seen" | cut -d' ' -f3,4), not centred"
    fi

    # A moved window; the next start puts it there at once.
    start_program
    await_main_window 30
    xdotool windowmove "$window" 60 70
    sleep 1
    geometry "$window"
    moved_x=$X moved_y=$Y
    stop_program

    start_counted "second start ($wm)"
    [ "$X" -eq "$moved_x" ] && [ "$Y" -eq "$moved_y" ] \
        || fail "second start ($wm): the window is at $X,$Y, not where it was left ($moved_x,$moved_y)"
    if [ "$wm" = none ]; then
        first_map_at 60 70 || fail "second start ($wm): first mapped at $(printf '%s' "$seen" | head -1 | cut -d' ' -f3,4), not at 60 70"
    fi

    sql "insert or replace into settings (key, value) values ('hide_main_window_on_startup', '1');"
    said=$(grep -c "No system tray: showing the main window although it should start hidden" "$log")
    start_counted "a hidden start with no tray ($wm)"
    [ "$(grep -c "No system tray: showing the main window although it should start hidden" "$log")" -gt "$said" ] \
        || fail "a hidden start with no tray ($wm): no line saying why the window shows"
    sql "delete from settings where key = 'hide_main_window_on_startup';"

    [ "$wm" = openbox ] && stop_process "$wm_pid"
done

no_assertions "$log"
echo "the main window mapped once per start, at its place, with no window manager and under openbox: ok"
