# Helpers shared by the dialog scripts, sourced after they set home, db and
# artefacts. The program's log is $home/qor.log.

fail() { echo "FAIL: $*"; [ -n "${KEEP:-}" ] && cp -r "$home" "$KEEP"; [ -f "$home/qor.log" ] && tail -20 "$home/qor.log"; exit 1; }
sql() { sqlite3 -cmd ".timeout 3000" "$db" "$1"; }
shot() { import -window root "$artefacts/$1" 2>/dev/null; }

# Waits up to $1 tenths of a second for the command in the rest to succeed.
wait_for() {
    local tenths=$1; shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }

# Waits until the window shows and holds the X focus: keys typed before the
# focus moved would reach the window that had it (a window manager would
# hand the focus over; there is none here).
await_window() {
    wait_for 100 has_window "$1" || return 1
    wait_for 50 focused "$1" || xdotool windowfocus --sync "$(window_named "$1")" 2>/dev/null
    focused "$1" || return 1
    sleep 0.3
}
