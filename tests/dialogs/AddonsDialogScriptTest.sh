#!/usr/bin/env bash
# The browser add-ons dialog with the default settings (no store address,
# so none of its buttons can take the focus), in the real program on an X
# display, first with no window manager, then under openbox:
#  - Settings -> Browser Setup; Escape closes the add-ons dialog;
#  - Browser Setup again; a click on its title-bar close button closes it;
#  - then Escape closes Settings without a click in it first;
#  - with the add-ons dialog open over Settings, a right-click on the tray
#    icon leaves the add-ons dialog on top and focused.
# Screenshots of the dialog go to $2 (default build/artefacts).
set -u
qor="$1"
artefacts="${2:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xprop xwininfo import openbox trayer
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
track $!
panel_found() { panel=$(xdo_walk search --name '^panel$' | head -1); [ -n "$panel" ]; }
wait_until 10 panel_found || fail "no trayer panel"
# The icon window carries our class and no name; sets icon_x and icon_y to
# its centre on the screen.
icon_docked() {
    local line
    line=$(xwininfo -tree -id "$panel" | grep '("qor" "qor")' | head -1)
    [[ "$line" =~ ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+\ +\+(-?[0-9]+)\+(-?[0-9]+) ]] || return 1
    icon_x=$(( BASH_REMATCH[3] + BASH_REMATCH[1] / 2 ))
    icon_y=$(( BASH_REMATCH[4] + BASH_REMATCH[2] / 2 ))
}

# Keys go to whichever window holds the X focus: nothing here moves it by
# hand, so the program itself must have given it to the dialog.
flow() {
    local mode=$1
    start_program
    wait_until 10 has_window qor || fail "no main window ($mode)"
    sleep 0.5

    open_settings "$mode"
    open_addons "$mode"
    shot "addons-default-$mode.png"
    focused "Install Browser Addons" || fail "the add-ons dialog has no focus ($mode)"
    xdotool key Escape
    wait_until 3 no_window "Install Browser Addons" || fail "Escape did not close the add-ons dialog ($mode)"
    has_window Settings || fail "Settings closed with the add-ons dialog ($mode)"

    open_addons "$mode"
    # A tray click is a click on a window the dialogs block: the add-ons
    # dialog stays above Settings, which it was opened from, with the focus.
    wait_until 30 icon_docked || fail "the tray icon is not in the tray ($mode)"
    xdotool mousemove "$icon_x" "$icon_y" click 3
    sleep 0.5
    shot "addons-after-tray-click-$mode.png"
    on_top "Install Browser Addons" || fail "a tray click put Settings over the add-ons dialog ($mode)"
    wait_until 3 focused "Install Browser Addons" || fail "the add-ons dialog lost the focus to a tray click ($mode)"
    geometry "$(window_named "Install Browser Addons")" || fail "no add-ons dialog geometry ($mode)"
    # The close button is the title bar's only button, at its right end.
    click_at $(( X + WIDTH - 14 )) $(( Y + 12 ))
    wait_until 3 no_window "Install Browser Addons" || fail "the close button did not close the add-ons dialog ($mode)"

    wait_until 3 focused Settings || fail "Settings did not get the focus back ($mode)"
    xdotool key Escape
    wait_until 3 no_window Settings || fail "Escape did not close Settings after the add-ons dialog ($mode)"

    stop_program
}

flow bare

openbox --sm-disable > "$home/openbox.log" 2>&1 &
wm=$!
track "$wm"
fail_logs+=("$home/openbox.log")
wait_until 5 window_manager_ready || fail "openbox did not start"

flow openbox

stop_process "$wm"
no_assertions "$log"
echo "add-ons dialog with default settings: Escape, close button, then Escape on Settings; bare and under openbox: ok (screenshots in $artefacts)"
