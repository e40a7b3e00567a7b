#!/usr/bin/env bash
# The program as a user starts it, in conditions where it must not run or
# must not run as it is: options answered without starting, no display, a
# read-only database, a lock that cannot be taken beside a running copy, a
# missing key. Each refusal exits 1, says why and which file, and changes
# nothing; a start that goes on tightens loose file modes. Fresh HOME, under
# the X display of the test run. Screenshots of the alerts go to $ARTEFACTS.
set -u
qor="$1"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import unshare
fresh_home
dir="$home/.config/qor"
readonly_mode=""

# Files made read-only cannot be removed until they are writable again.
undo_all_read_only() {
    [ "$readonly_mode" = chattr ] && chattr -R -i "$home" 2>/dev/null
    chmod -R u+w "$home" 2>/dev/null
}
cleanup_hook=undo_all_read_only

# No session bus: the key lives in qor.key, and a developer's own keyring is
# never touched.
unset DBUS_SESSION_BUS_ADDRESS
mkdir -m 700 "$home/run"
export XDG_RUNTIME_DIR="$home/run"
fail_logs=("$home/err.log" "$home/first.log" "$home/refused.log")

nothing_created() {  # what
    local found
    found=$(find "$home" -mindepth 1 ! -path "$home/run" ! -name '*.log' -print -quit)
    [ -z "$found" ] || fail "$1 created $found"
}

# --- Options: answered at once, with no display, nothing created ------------
out=$(env -u DISPLAY "$qor" --help 2> "$home/err.log"); rc=$?
[ $rc -eq 0 ] || fail "--help exit $rc"
case "$out" in "Usage: qor"*) ;; *) fail "--help printed: $out" ;; esac
[ -s "$home/err.log" ] && fail "--help wrote to stderr"

out=$(env -u DISPLAY "$qor" --version 2> "$home/err.log"); rc=$?
[ $rc -eq 0 ] && [ "$out" = "qor 46" ] || fail "--version: exit $rc, printed: $out"

for bad in --bogus -x "--help --nonsense"; do
    # shellcheck disable=SC2086 # word splitting wanted for the last case
    out=$(env -u DISPLAY "$qor" $bad 2> "$home/err.log"); rc=$?
    [ $rc -eq 2 ] || fail "$bad: exit $rc"
    [ -z "$out" ] || fail "$bad wrote to stdout"
    grep -q "^Usage: qor" "$home/err.log" || fail "$bad: no usage on stderr"
done
nothing_created "an option"

# --- No display: refused before anything is made ----------------------------
free=200
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in "" ":$free"; do
    if [ -z "$display" ]; then
        env -u DISPLAY "$qor" > /dev/null 2> "$home/err.log"; rc=$?
    else
        DISPLAY="$display" "$qor" > /dev/null 2> "$home/err.log"; rc=$?
    fi
    [ $rc -eq 1 ] || fail "no display '$display': exit $rc"
    grep -q "a graphical display is needed" "$home/err.log" || fail "no display '$display': no word why"
done
nothing_created "a start without a display"

# --- Helpers for real starts --------------------------------------------------
start_first() {
    "$qor" 2> "$home/first.log" &
    first=$!
    track "$first"
    wait_until 15 grep -q -F "Starting extension service" "$home/first.log" || fail "the first start did not come up"
    sleep 0.5
}

stop_first() {
    kill -TERM "$first"
    wait_exit "$first" 30 || fail "SIGTERM did not end the first copy"
    [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM"
    first=""
}

# A refused start with a display shows an alert: wait for it, keep a picture,
# dismiss it and collect the exit code in $rc.
expect_alert() {  # name for the screenshot
    alert_or_end() { has_window "Zorvo Download Manager" || process_ended "$pid"; }
    wait_until 10 alert_or_end
    local window
    window=$(window_named "Zorvo Download Manager")
    if [ -z "$window" ]; then
        process_ended "$pid" || fail "$1: no alert, the program still runs"
        wait "$pid"
        fail "$1: no alert, the program ended with exit $?"
    fi
    sleep 0.3
    shot "refused-$1.png"
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" 2>/dev/null
    key_closing "$window" Return
    if ! wait_until 5 process_ended "$pid"; then
        geometry "$window"
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 25)) click 1
    fi
    wait_exit "$pid" 5 || fail "$1: the alert could not be dismissed"
    pid=""
}

# How to make a path read-only for one start. Root ignores mode bits, so as
# root a read-only bind mount in a private mount namespace (or, where mounts
# are not allowed, the immutable attribute); as a normal user the write bits.
probe="$home/probe"
touch "$probe"
if [ "$(id -u)" -ne 0 ]; then
    readonly_mode=chmod
elif unshare -m -- sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"' "$probe" 2>/dev/null; then
    readonly_mode=mount
elif chattr +i "$probe" 2>/dev/null && chattr -i "$probe"; then
    readonly_mode=chattr
fi
rm -f "$probe"

start_read_only() {  # path; starts the program in the background as $pid
    local path="$1"
    case "$readonly_mode" in
        mount)
            unshare -m -- sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' \
                "$path" "$qor" 2> "$home/refused.log" &
            ;;
        chattr)
            chattr -R +i "$path"
            "$qor" 2> "$home/refused.log" &
            ;;
        chmod)
            chmod -R a-w "$path"
            "$qor" 2> "$home/refused.log" &
            ;;
    esac
    pid=$!
    track "$pid"
}

undo_read_only() {  # path
    case "$readonly_mode" in
        chattr) chattr -R -i "$1" ;;
        chmod)  chmod -R u+w "$1" ;;
    esac
}

# --- Loose modes are tightened by a start that goes on ----------------------
start_first
stop_first
chmod 755 "$dir"
chmod 644 "$dir/qor.db" "$dir/qor.key"
start_first
for f in "$dir:700" "$dir/qor.db:600" "$dir/qor.key:600"; do
    mode=$(stat -c '%a' "${f%:*}")
    [ "$mode" = "${f##*:}" ] || fail "mode of ${f%:*} is $mode after a start"
done
stop_first

if [ -z "$readonly_mode" ]; then
    echo "note: no way to make a file read-only here, the read-only cases are not checked"
else
    # --- A read-only database is refused, and left as it was ----------------
    sum=$(md5sum < "$dir/qor.db")
    start_read_only "$dir/qor.db"
    expect_alert read-only-database
    undo_read_only "$dir/qor.db"
    [ "$rc" -eq 1 ] || fail "read-only database: exit $rc"
    grep -q -F "Unable to start: The database $dir/qor.db cannot be used: attempt to write a readonly database" \
        "$home/refused.log" || fail "read-only database: the message does not name the file and SQLite's reason"
    [ "$(md5sum < "$dir/qor.db")" = "$sum" ] || fail "read-only database: the file changed"
    [ -e "$dir/qor.db-journal" ] && fail "read-only database: a journal was left"
    grep -q "Starting download manager" "$home/refused.log" && fail "read-only database: the start went on"

    # --- No lock in a read-only folder: no second copy beside the first -----
    start_first
    start_read_only "$dir"
    expect_alert lock-not-possible
    undo_read_only "$dir"
    [ "$rc" -eq 1 ] || fail "lock not possible: exit $rc"
    grep -q -F "Another copy of the program might be running" "$home/refused.log" \
        || fail "lock not possible: no word why"
    grep -q -F "$dir/qor.lock" "$home/refused.log" || fail "lock not possible: the lock file is not named"
    grep -q "Initialising DB" "$home/refused.log" && fail "lock not possible: the second copy went on"
    kill -0 "$first" 2>/dev/null || fail "the first copy did not survive"
    stop_first
fi

# --- A missing key is not made anew while secrets were stored under one -----
sum=$(md5sum < "$dir/qor.db")
rm "$dir/qor.key"
"$qor" 2> "$home/refused.log" &
pid=$!
track "$pid"
expect_alert missing-key
[ "$rc" -eq 1 ] || fail "missing key: exit $rc"
[ -e "$dir/qor.key" ] && fail "missing key: a new key was written"
grep -q -F "Unable to start:" "$home/refused.log" && grep -q -F "in the key file $dir/qor.key" "$home/refused.log" \
    || fail "missing key: the message does not say where the key is expected"
[ "$(md5sum < "$dir/qor.db")" = "$sum" ] || fail "missing key: the database changed"

echo "options, no display, loose modes, read-only database (${readonly_mode:-not checked}), lock, missing key: ok"
