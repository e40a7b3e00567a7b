# shellcheck shell=bash
# Helpers shared by the script tests, sourced before anything is started:
#   . "$(dirname "$0")/../support/ScriptSupport.sh"
#
# Sourcing installs the one EXIT trap. It ends only what the script started
# itself: every background process is registered with `track $!` at once,
# and the trap kills those ids and no others (never 0, a negative or empty
# id, and only processes that are still this shell's own children), so a
# script that ends early can never take its caller's process group with it.
#
# Variables a script may set: home (made by fresh_home, removed by the trap),
# db (the database sql reads), log (the program's output), qor (the program),
# artefacts (screenshots), fail_logs (files shown when a check fails) and
# cleanup_hook (the name of a function the trap runs before removing home).

tracked=()
fail_logs=()
cleanup_hook=""
home=""

# --- processes -------------------------------------------------------------------

# True for the id of a live or unreaped process whose parent is this shell.
own_child() {
    [[ "$1" =~ ^[1-9][0-9]*$ ]] && [ "$1" != "$$" ] || return 1
    local stat parent
    read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
    stat=${stat##*) }   # the name before it may hold spaces and brackets
    read -r _ parent _ <<< "$stat"
    [ "$parent" = "$$" ]
}

# Registers a background process of this shell for the cleanup (call it
# with $! right after the start; one that has already ended is fine).
track() {
    [[ "$1" =~ ^[1-9][0-9]*$ ]] || fail "track: '$1' is no process id"
    [ -e "/proc/$1" ] && ! own_child "$1" && fail "track: $1 is not a process this script started"
    tracked+=("$1")
}

untrack() {
    local kept=() p
    for p in "${tracked[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    tracked=("${kept[@]}")
}

# Sends a signal (default TERM) to one tracked process, KILL after 10 s, and
# reaps it; sets rc to its exit status.
stop_process() {  # pid [signal]
    rc=0
    own_child "$1" && kill -"${2:-TERM}" "$1" 2>/dev/null
    wait_until 10 process_ended "$1" || { own_child "$1" && kill -9 "$1" 2>/dev/null; }
    wait "$1" 2>/dev/null || rc=$?   # an ended child's status is kept until then
    untrack "$1"
}

# Waits up to the seconds for a tracked process to end on its own; sets rc.
wait_exit() {  # pid seconds
    local p="$1"
    wait_until "$2" process_ended "$p" || return 1
    rc=0
    wait "$p" 2>/dev/null || rc=$?
    untrack "$p"
}
process_ended() { ! kill -0 "$1" 2>/dev/null; }

cleanup() {
    local p
    for p in "${tracked[@]}"; do
        own_child "$p" && kill -9 "$p" 2>/dev/null
    done
    for p in "${tracked[@]}"; do
        wait "$p" 2>/dev/null
    done
    tracked=()
    [ -n "$cleanup_hook" ] && "$cleanup_hook"
    [ -n "$home" ] && [ -d "$home" ] && rm -rf "$home"
}
trap 'cleanup 2>/dev/null' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# --- failing ---------------------------------------------------------------------

fail() {
    echo "FAIL: $* (at ${SECONDS}s)"
    local f
    # What was on the screen, for a failure seen only on a CI machine.
    if [ -n "${DISPLAY:-}" ] && [ -n "${artefacts:-}" ] && command -v import > /dev/null; then
        echo "--- windows shown: $(xdo_walk search --onlyvisible --name '.' getwindowname %@ | tr '\n' '|')"
        echo "--- focus: $(xdo_walk getwindowfocus getwindowname)"
        import -window root "$artefacts/FAILED-$(basename "$0" .sh).png" 2>/dev/null \
            && echo "--- screen: $artefacts/FAILED-$(basename "$0" .sh).png"
    fi
    for f in "${fail_logs[@]}"; do
        [ -s "$f" ] && { echo "--- $f (last lines)"; tail -40 "$f"; }
    done
    [ -n "${KEEP:-}" ] && [ -n "$home" ] && cp -r "$home" "$KEEP"
    exit 1
}

# The package that brings each tool a script calls; scripts/setup.sh
# installs them all. A missing tool fails the test, it never skips a check.
package_of() {
    case "$1" in
        xdotool) echo xdotool ;;
        xwininfo|xprop|xdpyinfo|xmessage) echo x11-utils ;;
        import|convert|compare) echo imagemagick ;;
        xclip) echo xclip ;;
        trayer) echo trayer ;;
        openbox) echo openbox ;;
        xfwm4|fluxbox|icewm|tint2|lxpanel|xfce4-panel) echo "$1" ;;
        i3|i3bar) echo i3-wm ;;
        sqlite3) echo sqlite3 ;;
        curl) echo curl ;;
        ss|ip) echo iproute2 ;;
        unshare|setsid|mount) echo util-linux ;;
        chattr) echo e2fsprogs ;;
        desktop-file-validate) echo desktop-file-utils ;;
        gnome-keyring-daemon) echo gnome-keyring ;;
        dbus-run-session|dbus-send|dbus-daemon) echo dbus ;;
        xvfb-run|Xvfb) echo xvfb ;;
        cmake) echo cmake ;;
        gdb) echo gdb ;;
        *) echo "unknown package" ;;
    esac
}

require_tool() {  # tool...
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null \
            || fail "$tool is missing: install the package $(package_of "$tool") (scripts/setup.sh installs it)"
    done
}

# Starts the script anew in a network namespace of its own, where the
# program's fixed loopback port is free whatever else runs beside it: such a
# script needs not run alone. Call it right after sourcing, with the
# script's arguments.
own_network() {  # the script's arguments...
    [ -n "${QOR_OWN_NETWORK:-}" ] && return 0
    require_tool unshare ip
    local user=()
    [ "$(id -u)" -eq 0 ] || user=(-r)   # root inside a user namespace of its own
    QOR_OWN_NETWORK=1 exec unshare "${user[@]}" -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
}

require_display() {
    [ -n "${DISPLAY:-}" ] || fail "needs an X display (run under xvfb-run)"
}

# A tint2 panel of the tray alone (the default one loads icon themes for
# long), written to the file; "opaque" renders as tint2 does without a
# compositor, naming a 24-bit visual for the icons; "autohide" hides the
# panel (to a 2-pixel strip) while the pointer is away from it.
write_tint2rc() {  # file [opaque | autohide]
    cat > "$1" <<'CONFIG'
panel_items = S
panel_position = bottom center horizontal
panel_size = 100% 30
systray_icon_size = 24
CONFIG
    [ "${2:-}" = opaque ] && echo "disable_transparency = 1" >> "$1"
    [ "${2:-}" = autohide ] && printf '%s\n' "autohide = 1" "autohide_show_timeout = 0" \
        "autohide_hide_timeout = 0.5" "autohide_height = 2" >> "$1"
    return 0
}

# --- waiting ---------------------------------------------------------------------

# Runs the command every 0.1 s until it succeeds or the seconds run out; the
# last try's status is the answer.
wait_until() {  # seconds command...
    local seconds="$1"; shift
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# --- the program -----------------------------------------------------------------

# A fresh HOME for the program, removed by the trap.
fresh_home() {
    home=$(mktemp -d)
    export HOME="$home"
    unset XDG_CONFIG_HOME
    db="$home/.config/qor/qor.db"
    log="$home/qor.log"
}

# Starts $qor in the background, its output appended to $log; sets pid.
start_program() {  # program arguments...
    "$qor" "$@" >> "$log" 2>&1 &
    pid=$!
    track "$pid"
}

# Waits for the main window; sets window and its geometry.
await_main_window() {  # [seconds]
    wait_until "${1:-20}" has_window qor || fail "no main window"
    window=$(window_named qor)
    geometry "$window"
}

# SIGTERM, then the normal shutdown must end the program with status 0.
stop_program() {
    kill -TERM "$pid" 2>/dev/null
    wait_exit "$pid" 30 || fail "SIGTERM did not end the program"
    pid=""
    [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
}

# An update server (qor_test_server, given) that offers version 47 and is
# never downloaded from, written into qor.db as update_server; sets
# update_server_pid.
serve_newer_version() {  # test server
    echo '{"version": 47, "urls": {"linux": "http://127.0.0.1:9/none.deb"}, "size": {"linux": 1}, "sha256": {"linux": "00"}}' \
        > "$home/update.json"
    "$1" --port 0 --file /downloads/update.json="$home/update.json" > "$home/server.out" &
    update_server_pid=$!
    track "$update_server_pid"
    wait_until 5 test -s "$home/server.out" || fail "the test server did not start"
    local port
    port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$home/server.out" | head -1)
    [ -n "$port" ] || fail "no port from the test server"
    sql "insert or replace into settings (key, value) values ('update_server', 'http://127.0.0.1:$port');"
}

# --- windows ---------------------------------------------------------------------

# xdotool walks the window tree with no error handler of its own: a window
# that goes away in the middle of the walk (one the program makes for a
# moment while it starts, a popup that closes) makes it die of BadWindow,
# with part of its answer or none. Such a walk is asked again.
xdo_walk() {  # xdotool arguments...
    local out err="${TMPDIR:-/tmp}/xdo-walk.$BASHPID"
    for _ in 1 2 3 4 5; do
        out=$(xdotool "$@" 2> "$err")
        grep -q "X Error of failed request" "$err" || break
    done
    rm -f "$err"
    if [ -n "$out" ]; then printf '%s\n' "$out"; fi
}

window_matching() { xdo_walk search --onlyvisible --name "$1" | head -1; }
window_named() { window_matching "^$1\$"; }
has_window_matching() { [ -n "$(window_matching "$1")" ]; }
no_window_matching() { [ -z "$(window_matching "$1")" ]; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
focused() { [ "$(xdo_walk getwindowfocus getwindowname)" = "$1" ]; }
# A window manager has taken the root (it names its check window there).
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# A key for a window that closes on its press (an alert's Return, a prompt's
# Escape). xdotool presses through XTEST when the window has the focus, then
# asks for the focus again before the release: a window gone by then (a busy
# machine) makes it send the release to the dead window and die of BadWindow,
# and the key stays down in the server, repeating into every window after.
# The key is let go in any case; letting go of a key that is up does nothing.
key_closing() {  # window key
    xdotool key --window "$1" "$2" 2> /dev/null
    xdotool keyup "$2"
}

# The main window ($window, from await_main_window) as the window manager
# holds it: WM_STATE's state (Normal, Iconic, Withdrawn; none without one).
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
minimised() { [ "$(wm_state)" = Iconic ]; }

# A click on a button of the main window's own title bar, given by its
# centre's distance from the window's right edge (close 12, minimise 37).
title_button() {  # offset
    geometry "$window" && xdotool mousemove $((X + WIDTH - $1)) $((Y + 12)) click 1
}

# A left click at a point of the screen, and a moment for it to land.
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# Whether the named window is the one the pointer finds at its centre (a
# window manager's frame holds it then).
on_top() {  # name
    local w under
    w=$(window_named "$1")
    geometry "$w" || return 1
    xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 ))
    under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
    [ "$under" = "$w" ] || xwininfo -tree -id "$under" | grep -q "$(printf '0x%x ' "$w")"
}

# Settings from the main window's toolbar, where its command is the
# rightmost button.
open_settings() {  # what the failure names
    geometry "$(window_named qor)" || fail "no main window geometry ($1)"
    click_at $(( X + WIDTH - 24 )) $(( Y + 53 ))
    wait_until 10 has_window Settings || fail "no Settings ($1)"
    sleep 0.5
}

# The add-ons dialog from Settings' right-hand Browser Setup button.
open_addons() {  # what the failure names
    geometry "$(window_named Settings)" || fail "no Settings geometry ($1)"
    click_at $(( X + WIDTH - 75 )) $(( Y + HEIGHT - 25 ))
    wait_until 10 has_window "Install Browser Addons" || fail "no add-ons dialog ($1)"
    sleep 0.5
}

# Sets X, Y, WIDTH and HEIGHT of a window (title bar and borders included).
geometry() {  # window id
    local g
    g=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    eval "$g"
}

# Waits until the window shows and holds the X focus: keys typed before the
# focus moved would reach the window that had it (a window manager would
# hand the focus over; there is none here).
await_window() {  # name
    wait_until 10 has_window "$1" || return 1
    wait_until 5 focused "$1" || xdotool windowfocus --sync "$(window_named "$1")" 2>/dev/null
    focused "$1" || return 1
    sleep 0.3
}

# A screenshot for a person to look at: the screen, or the part given as
# WIDTHxHEIGHT+X+Y.
shot() {  # file name [geometry]
    if [ -n "${2:-}" ]; then
        import -window root -crop "$2" +repage "$artefacts/$1" 2>/dev/null
    else
        import -window root "$artefacts/$1" 2>/dev/null
    fi
}

# --- the tray icon ---------------------------------------------------------------

# The icon's window carries our class and no name; the main window is named.
tray_icon_window() { xwininfo -root -tree | grep '("qor" "qor")' | grep -v '"qor": ' | awk '{ print $1 }' | head -1; }
root_window() { xwininfo -root | awk '/Window id:/ { print $4 }'; }
parent_of() { xwininfo -tree -id "$1" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }

# Whether the icon is shown in the tray: inside a window whose WM_CLASS
# names the tray, viewable, larger than 1 x 1 and on the screen (a tray can
# hold an icon it gives no room off-screen). Sets icon.
icon_shown_in() {  # the tray's class, say trayer
    icon=$(tray_icon_window)
    [ -n "$icon" ] || return 1
    local info screen x y w h
    info=$(xwininfo -id "$icon" 2>/dev/null) || return 1
    screen=$(xwininfo -root)
    grep -q "Map State: IsViewable" <<< "$info" || return 1
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<< "$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<< "$info")
    w=$(awk '/^ *Width:/ { print $2 }' <<< "$info")
    h=$(awk '/^ *Height:/ { print $2 }' <<< "$info")
    [ "$w" -gt 1 ] && [ "$h" -gt 1 ] && [ $((x + w)) -gt 0 ] && [ $((y + h)) -gt 0 ] \
        && [ "$x" -lt "$(awk '/^ *Width:/ { print $2 }' <<< "$screen")" ] \
        && [ "$y" -lt "$(awk '/^ *Height:/ { print $2 }' <<< "$screen")" ] || return 1
    inside_tray "$icon" "$1"
}

# Whether the icon sits inside a window whose WM_CLASS names the tray, shown
# or not (a panel that hides itself keeps it out of sight). Sets icon.
icon_held_by() {  # the tray's class
    icon=$(tray_icon_window)
    [ -n "$icon" ] && inside_tray "$icon" "$1"
}

inside_tray() {  # window, the tray's class
    local holder=$1 root
    root=$(root_window)
    while holder=$(parent_of "$holder"); [ -n "$holder" ] && [ "$holder" != "$root" ]; do
        xprop -id "$holder" WM_CLASS 2>/dev/null | grep -qi "\"$2\"" && return 0
    done
    return 1
}

# A screenshot of the tray around the icon.
shot_icon() {  # file name
    local info x y
    info=$(xwininfo -id "$(tray_icon_window)" 2>/dev/null) || return 1
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<< "$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<< "$info")
    x=$((x > 60 ? x - 60 : 0)); y=$((y > 10 ? y - 10 : 0))
    shot "$1" "160x50+$x+$y"
}

# --- the database ----------------------------------------------------------------

# Reads or writes $db, waiting up to 10 s while the program holds its lock.
sql() { sqlite3 -cmd ".timeout 10000" "$db" "$@"; }
setting() { sql "SELECT value FROM settings WHERE key = '$1'"; }
query_is() { [ "$(sql "$1")" = "$2" ]; }   # query, expected answer
setting_is() { [ "$(setting "$1")" = "$2" ]; }

# The build keeps jassert and the leak detector; the programs log their
# failures to stderr.
no_assertions() {  # log files...
    if grep -q "JUCE Assertion failure" "$@" 2>/dev/null; then
        grep "JUCE Assertion failure" "$@"
        fail "JUCE assertions failed"
    fi
}
