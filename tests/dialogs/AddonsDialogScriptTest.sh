#!/usr/bin/env bash
# The browser add-ons dialog with the default settings (no store address,
# so none of its buttons can take the focus), in the real program on an X
# display, first with no window manager, then under openbox:
#  - Settings -> Browser Setup; Escape closes the add-ons dialog;
#  - Browser Setup again; a click on its title-bar close button closes it;
#  - then Escape closes Settings without a click in it first.
# Screenshots of the dialog go to $2 (default build/artefacts).
set -u
qor="$1"
artefacts="${2:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
home=$(mktemp -d)
pid=; wm=
trap 'for p in $pid $wm; do kill -9 "$p" 2>/dev/null; done; rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
db="$home/.config/qor/qor.db"

. "$(dirname "$0")/DialogScriptSupport.sh"

click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }

geometry_of() { eval "$(xdotool getwindowgeometry --shell "$(window_named "$1")")"; }

open_settings() {
    # The settings command is the rightmost toolbar button.
    geometry_of qor
    click_at $(( X + WIDTH - 24 )) $(( Y + 53 ))
    wait_for 100 has_window Settings || fail "no Settings ($1)"
    sleep 0.5
}

open_addons() {
    # Browser Setup is the right-hand button of Settings' bottom row.
    geometry_of Settings
    click_at $(( X + WIDTH - 75 )) $(( Y + HEIGHT - 25 ))
    wait_for 100 has_window "Install Browser Addons" || fail "no add-ons dialog ($1)"
    sleep 0.5
}

# Keys go to whichever window holds the X focus: nothing here moves it by
# hand, so the program itself must have given it to the dialog.
flow() {
    local mode=$1
    "$qor" >> "$home/qor.log" 2>&1 &
    pid=$!
    wait_for 100 has_window qor || fail "no main window ($mode)"
    sleep 0.5

    open_settings "$mode"
    open_addons "$mode"
    shot "addons-default-$mode.png"
    focused "Install Browser Addons" || fail "the add-ons dialog has no focus ($mode)"
    xdotool key Escape
    wait_for 30 no_window "Install Browser Addons" || fail "Escape did not close the add-ons dialog ($mode)"
    has_window Settings || fail "Settings closed with the add-ons dialog ($mode)"

    open_addons "$mode"
    geometry_of "Install Browser Addons"
    # The close button is the title bar's only button, at its right end.
    click_at $(( X + WIDTH - 14 )) $(( Y + 12 ))
    wait_for 30 no_window "Install Browser Addons" || fail "the close button did not close the add-ons dialog ($mode)"

    wait_for 30 focused Settings || fail "Settings did not get the focus back ($mode)"
    xdotool key Escape
    wait_for 30 no_window Settings || fail "Escape did not close Settings after the add-ons dialog ($mode)"

    kill -TERM "$pid"
    wait "$pid" || fail "exit code after SIGTERM ($mode)"
    pid=
}

flow bare

openbox --sm-disable > "$home/openbox.log" 2>&1 &
wm=$!
wait_for 50 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || fail "openbox did not start: $(cat "$home/openbox.log")"

flow openbox

kill -TERM "$wm"
wait "$wm" 2>/dev/null
wm=
echo "add-ons dialog with default settings: Escape, close button, then Escape on Settings; bare and under openbox: ok (screenshots in $artefacts)"
