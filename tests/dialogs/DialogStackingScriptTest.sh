#!/usr/bin/env bash
# A dialog opened over another stays above it, in the real program, under
# the window managers named as arguments (none, fluxbox, icewm; fluxbox
# ignores a program's own raise, icewm stacked a dialog under its opener):
#  - Settings -> Browser Setup, then six clicks on Settings: the add-ons
#    dialog stays on top each time;
#  - a link posted by a browser while Settings is up opens Add Download over
#    it: six clicks on Settings, and Add Download stays on top each time.
# Screenshots go to $2.
set -u
qor="$1"
artefacts="$2"
shift 2
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xwininfo xprop import curl sqlite3 "$@"
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

post() {
    curl -s --max-time 5 -H 'Content-Type: application/json' --data "$1" http://127.0.0.1:35648/
}

# Clicks on Settings where the dialog over it leaves it bare, four times on
# its title bar and twice on its left edge: the dialog must stay on top.
clicks_on_settings() {  # dialog mode
    local i
    geometry "$(window_named Settings)" || fail "no Settings geometry ($2)"
    local title="$(( X + WIDTH / 2 )) $(( Y + 10 ))" edge="$(( X + 12 )) $(( Y + HEIGHT / 2 ))"
    for i in 1 2 3 4 5 6; do
        # shellcheck disable=SC2086
        if [ "$i" -le 4 ]; then click_at $title; else click_at $edge; fi
        sleep 0.6
        [ "$i" -eq 1 ] && shot "stacking-$2-$(echo "$1" | tr ' A-Z' '-a-z')-after-click.png"
        on_top "$1" || fail "click $i on Settings put it over $1 ($2)"
    done
}

flow() {  # mode
    local mode=$1
    start_program
    await_main_window 30
    sleep 0.5

    open_settings "$mode"
    open_addons "$mode"
    clicks_on_settings "Install Browser Addons" "$mode"
    geometry "$(window_named "Install Browser Addons")" || fail "no add-ons dialog geometry ($mode)"
    # The close button is the title bar's only button, at its right end.
    click_at $(( X + WIDTH - 14 )) $(( Y + 12 ))
    wait_until 3 no_window "Install Browser Addons" || fail "the add-ons dialog did not close ($mode)"

    [ "$(post '{"links":[{"url":"http://127.0.0.1:9/posted.bin","referer":"","headers":[]}]}')" = '{"Success":true,"Data":null}' ] \
        || fail "the posted link was not taken ($mode)"
    wait_until 10 has_window "Add Download" || fail "no Add Download for the posted link ($mode)"
    sleep 0.5
    on_top "Add Download" || fail "Add Download opened under Settings ($mode)"
    clicks_on_settings "Add Download" "$mode"

    stop_program
}

# The dialog path for browser links, stored before the start that reads it.
start_program
await_main_window 30
stop_program
sql "insert or replace into settings (key, value) values ('add_downloads_using_defaults', '0');"

for wm in none "$@"; do
    if [ "$wm" = none ]; then
        flow none
        continue
    fi
    case "$wm" in
        fluxbox)
            # No wallpaper: its setter would put up a message box.
            mkdir -p "$home/.fluxbox"
            echo "background: none" > "$home/.fluxbox/overlay"
            fluxbox > "$home/wm.log" 2>&1 & ;;
        icewm) icewm > "$home/wm.log" 2>&1 & ;;
        *) "$wm" > "$home/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
    track "$wm_pid"
    fail_logs+=("$home/wm.log")
    wait_until 10 window_manager_ready || fail "$wm did not start"
    sleep 1
    flow "$wm"
    stop_process "$wm_pid"
    wait_until 5 sh -c '! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || true
done

no_assertions "$log"
echo "stacked dialogs stay above Settings after clicks on it, under: none $* (screenshots in $artefacts)"
