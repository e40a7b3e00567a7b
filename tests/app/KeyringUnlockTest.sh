#!/usr/bin/env bash
# The program with its key in a locked login keyring, as after an automatic
# login: the keyring shows its password prompt; cancelled, the program says
# the keyring is locked and how to unlock it, exits 1 and changes nothing
# (no new key); answered, it starts. Runs in a private session bus with its
# own gnome-keyring and a fresh HOME, under the X display of the test run.
set -u
qor="$1"
. "$(dirname "$0")/../support/ScriptSupport.sh"

if [ -z "${QOR_KEYRING_SESSION:-}" ]; then
    require_display
    require_tool dbus-run-session dbus-send gnome-keyring-daemon xdotool
    fresh_home
    mkdir -m 700 "$home/run"
    # Untranslated texts: the prompt is found by its English title.
    env -u DBUS_SESSION_BUS_ADDRESS -u XDG_CONFIG_HOME -u LANGUAGE LC_ALL=C.UTF-8 QOR_KEYRING_SESSION=1 HOME="$home" \
        XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" \
        dbus-run-session -- bash "$0" "$@" 2> "$home/session.log"
    rc=$?
    [ $rc -eq 0 ] || { grep -v "^dbus-daemon\|^$\|Gcr-WARNING\|SpiRegistry" "$home/session.log"; exit $rc; }
    exit 0
fi

# --- Inside the private session (HOME is the outer script's, removed there) ---
exec 2>&1
dir="$HOME/.config/qor"
password="qor-test"
fail_logs=("$HOME/first.log" "$HOME/cancelled.log" "$HOME/unlocked.log")

echo -n "$password" | gnome-keyring-daemon --unlock --components=secrets > /dev/null 2>&1 \
    || fail "gnome-keyring-daemon could not be started"

# Prints the id of the first window whose name matches, once it shows; fails
# at once when the program ends first.
wait_for_window() {  # name pattern
    shown_or_ended() { has_window_matching "$1" || process_ended "$pid"; }
    wait_until 15 shown_or_ended "$1"
    local window
    window=$(window_matching "$1")
    [ -n "$window" ] && echo "$window"
}

wait_for_exit() {  # sets rc
    wait_exit "$pid" 10 || fail "the program did not end"
    pid=""
}

start() {  # log name
    log="$HOME/$1.log"
    start_program
}

lock_keyring() {
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login > /dev/null \
        || fail "the keyring could not be locked"
}

# First start: the key is made in the keyring, not in a file.
start first
wait_until 15 grep -q "Starting extension service" "$HOME/first.log"
grep -q "created a key in the Secret Service" "$HOME/first.log" || fail "the key was not made in the keyring"
sleep 0.5
kill -TERM "$pid"; wait_for_exit
[ "$rc" -eq 0 ] || fail "first start: exit $rc"
sum=$(md5sum < "$dir/qor.db")

# Locked, prompt cancelled: refused, nothing changed, no new key.
lock_keyring
start cancelled
wait_for_window "Unlock Login Keyring" > /dev/null || fail "the keyring did not ask for its password"
# The prompter may replace its window while it settles (keys to the old one
# fail with BadWindow): answer the window that is there until it is gone.
answer_prompt() {  # xdotool arguments after the window id
    for _ in $(seq 1 10); do
        local prompt
        prompt=$(window_matching "Unlock Login Keyring")
        [ -z "$prompt" ] && return 0
        xdotool windowfocus --sync "$prompt" 2> /dev/null
        "$@" "$prompt" 2> /dev/null
        for _ in $(seq 1 20); do
            no_window_matching "Unlock Login Keyring" && return 0
            sleep 0.1
        done
    done
    return 1
}
cancel_prompt() { key_closing "$1" Escape; }
answer_prompt cancel_prompt || fail "the keyring's prompt did not close on Escape"
alert=$(wait_for_window '^Zorvo Download Manager$') || fail "no alert after the prompt was cancelled"
sleep 0.3
key_closing "$alert" Return
wait_for_exit
[ "$rc" -eq 1 ] || fail "locked keyring: exit $rc"
grep -q -F "Unable to start:" "$HOME/cancelled.log" && grep -q -F "is locked. Unlock it" "$HOME/cancelled.log" \
    || fail "locked keyring: the message does not say it is locked and how to unlock it"
[ -e "$dir/qor.key" ] && fail "locked keyring: a key file was written"
[ "$(md5sum < "$dir/qor.db")" = "$sum" ] || fail "locked keyring: the database changed"
grep -q "Starting download manager" "$HOME/cancelled.log" && fail "locked keyring: the start went on"

# Locked, password given at the prompt: the program starts with its key.
start unlocked
wait_for_window "Unlock Login Keyring" > /dev/null || fail "the keyring did not ask for its password again"
give_password() { xdotool type --window "$1" "$password" && key_closing "$1" Return; }
answer_prompt give_password || fail "the keyring's prompt did not take the password"
wait_until 15 grep -q "Starting extension service" "$HOME/unlocked.log"
grep -q "using the Secret Service" "$HOME/unlocked.log" || fail "unlocked at the prompt, the key was not used"
grep -q "Starting extension service" "$HOME/unlocked.log" || fail "unlocked at the prompt, the start did not go on"
sleep 0.5
kill -TERM "$pid"; wait_for_exit
[ "$rc" -eq 0 ] || fail "after unlocking: exit $rc"
[ -e "$dir/qor.key" ] && fail "after unlocking: a key file was written"

echo "locked keyring: asks, refuses when left locked, starts when unlocked: ok"
