#!/usr/bin/env bash
# A dialog opened over another stays above it, and keeps the keyboard, in
# the real program, under the window managers named as arguments (none,
# fluxbox, icewm, i3; fluxbox ignores a program's own raise, icewm stacked a
# dialog under its opener, i3 focuses the window under the pointer):
#  - Settings -> Browser Setup, then six clicks on Settings: the add-ons
#    dialog stays on top each time; then the blocked main window is
#    activated, as its task-bar button does, and Escape must still close the
#    add-ons dialog;
#  - a link posted by a browser while Settings is up opens Add Download over
#    it: six clicks on Settings, and Add Download stays on top each time;
#    then the pointer is left over the main window and Escape must close
#    Add Download.
# The main window's search field held the focus when another program took
# it, so JUCE gives the focus back there whenever the main window gets it.
# Under i3 the update prompt at start must float at its own size, not be
# tiled beside the main window; and with Settings and Browser Setup open,
# the pointer passed onto the bare main window and off again six times
# within 2 s (more focus changes than the program answers at once), Escape
# must then close both dialogs. Screenshots go to $2; $3 is qor_test_server.
set -u
qor="$1"
artefacts="$2"
server_bin="$3"
shift 3
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xwininfo xprop import curl sqlite3 "$@"
[ -x "$server_bin" ] || fail "no test server at $server_bin"
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Activates a window as a task-bar button does; with no window manager the
# focus is set directly.
activate() {  # window mode
    if [ "$2" = none ]; then xdotool windowfocus "$1"; else xdotool windowactivate "$1"; fi
    sleep 0.7
}

# Escape where the keyboard is now must close the named dialog.
escape_closes() {  # dialog what
    xdotool key Escape
    wait_until 3 no_window "$1" || fail "Escape did not close $1 $2 (focus on: $(xdo_walk getwindowfocus getwindowname))"
}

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
    local mode=$1 main
    start_program
    await_main_window 30
    main=$window
    sleep 0.5

    # Something typed in the search field, then another program takes the
    # focus (here the root window).
    click_at $(( X + 100 )) $(( Y + 105 ))
    xdotool type q
    xdotool windowfocus "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
    sleep 0.5

    open_settings "$mode"
    open_addons "$mode"
    clicks_on_settings "Install Browser Addons" "$mode"
    activate "$main" "$mode"
    escape_closes "Install Browser Addons" "after the main window was activated ($mode)"

    [ "$(post '{"links":[{"url":"http://127.0.0.1:9/posted.bin","referer":"","headers":[]}]}')" = '{"Success":true,"Data":null}' ] \
        || fail "the posted link was not taken ($mode)"
    wait_until 10 has_window "Add Download" || fail "no Add Download for the posted link ($mode)"
    sleep 0.5
    on_top "Add Download" || fail "Add Download opened under Settings ($mode)"
    clicks_on_settings "Add Download" "$mode"

    # From the dialog to a part of the main window no dialog covers.
    geometry "$main" || fail "no main window geometry ($mode)"
    xdotool mousemove $(( X + 40 )) $(( Y + HEIGHT - 60 ))
    [ "$mode" = none ] && activate "$main" "$mode"
    sleep 0.7
    shot "stacking-$mode-pointer-over-main.png"
    escape_closes "Add Download" "with the pointer over the main window ($mode)"

    stop_program
}

# The focus follows the pointer: each pass over the main window gives it
# the focus, which the program sends back to the top dialog (a few times in
# a row at most, then once the burst is over), and entering the top dialog
# gives it back too; the pointer comes to rest over the main window. Three
# rounds, each with both dialogs opened anew.
pointer_sweeps() {  # mode
    local on_main on_dialog round i
    start_program
    await_main_window 30
    sleep 0.5
    for round in 1 2 3; do
        open_settings "$1 sweeps"
        open_addons "$1 sweeps"
        geometry "$window" || fail "no main window geometry ($1 sweeps)"
        on_main="$(( X + 40 )) $(( Y + HEIGHT - 60 ))"
        geometry "$(window_named "Install Browser Addons")" || fail "no add-ons dialog geometry ($1 sweeps)"
        on_dialog="$(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 ))"
        # shellcheck disable=SC2086
        for i in 1 2 3 4 5 6; do
            xdotool mousemove $on_dialog
            sleep 0.05
            xdotool mousemove $on_main
            sleep 0.05
        done
        wait_until 5 focused "Install Browser Addons"
        [ "$round" -eq 1 ] && shot "stacking-$1-after-sweeps.png"
        escape_closes "Install Browser Addons" "after the pointer swept over the main window, round $round ($1)"
        escape_closes "Settings" "after the pointer swept over the main window, round $round ($1)"
    done
    stop_program
}

# The update prompt a start shows when the update server offers a newer
# version: floating at its own size, the main window left whole.
update_prompt_floats() {  # mode
    local main_width prompt
    serve_newer_version "$server_bin"

    start_program
    await_main_window 30
    wait_until 15 has_window_matching '^A new version' || fail "no update prompt ($1)"
    sleep 1
    prompt=$(window_matching '^A new version')
    shot "stacking-$1-update-prompt.png"
    geometry "$(window_named qor)" || fail "no main window geometry ($1)"
    main_width=$WIDTH
    geometry "$prompt" || fail "no prompt geometry ($1)"
    echo "update prompt under $1: ${WIDTH}x${HEIGHT}, main window ${main_width} wide"
    [ "$WIDTH" -lt 600 ] && [ "$HEIGHT" -lt 400 ] && [ "$main_width" -ge 1000 ] \
        || fail "the update prompt is ${WIDTH}x${HEIGHT} and the main window $main_width wide: tiled, not floating ($1)"
    stop_program
    stop_process "$update_server_pid"
    sql "delete from settings where key = 'update_server';"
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
        i3)
            # Its defaults (the focus follows the mouse) without the wizard
            # a missing config starts.
            printf '# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\n' > "$home/i3.config"
            i3 -c "$home/i3.config" > "$home/wm.log" 2>&1 & ;;
        *) "$wm" > "$home/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
    track "$wm_pid"
    fail_logs+=("$home/wm.log")
    wait_until 10 window_manager_ready || fail "$wm did not start"
    sleep 1
    [ "$wm" = i3 ] && update_prompt_floats "$wm"
    flow "$wm"
    [ "$wm" = i3 ] && pointer_sweeps "$wm"
    stop_process "$wm_pid"
    wait_until 5 sh -c '! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || true
done

no_assertions "$log"
echo "stacked dialogs stay above Settings after clicks on it and keep the keyboard, under: none $* (screenshots in $artefacts)"
