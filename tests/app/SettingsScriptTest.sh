#!/usr/bin/env bash
# The settings dialog of the real program on an X display, driven with
# xdotool: Ctrl+Tab to the Proxy tab, tick the proxy, an address with a
# port stored once the row is left, a port beyond 65535 refused with its
# message, addresses holding a login typed and left without their passwords
# reaching the database files, Return closes, an address typed and closed
# with Escape is kept; the folder choosers of Settings and Add Download
# closed with Escape leave their dialog taking Escape; then Browser Setup and
# a store button reaching a stub xdg-open first in PATH.
# sqlite3 checks what was stored. Screenshots go to $ARTEFACTS (default
# build/artefacts).
set -u
qor="$1"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import sqlite3
fresh_home
fail_logs=("$log")
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The stub opener records its arguments, one per line.
mkdir "$home/bin"
cat > "$home/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$#" "\$@" >> "$home/opened.txt"
STUB
chmod +x "$home/bin/xdg-open"
export PATH="$home/bin:$PATH"

# Waits for a window and sets its geometry.
wait_window() {  # name
    wait_until 10 has_window "$1" || fail "no window $1"
    sleep 0.5
    geometry "$(window_named "$1")"
}

start() {
    start_program
    wait_window qor
    main_x=$X; main_y=$Y; main_w=$WIDTH
}

window_shot() { shot "$1" "${WIDTH}x${HEIGHT}+${X}+${Y}"; }

open_settings() {
    # The settings command is the rightmost toolbar button (toolbar 5 px
    # borders, 25 px title bar, 32 px buttons).
    xdotool mousemove $((main_x + main_w - 24)) $((main_y + 53)) click 1
    wait_window Settings
}

# Clicks a dialog's "..." button, closes the folder chooser with Escape, and
# the next Escape must close the dialog: no window manager hands the focus
# back, so the program must.
chooser_then_escape() {  # dialog name, x, y of its "..." button
    xdotool mousemove "$2" "$3" click 1
    await_window "Choose a folder to save..." || fail "no folder chooser from $1"
    xdotool key Escape
    wait_until 5 no_window_matching '^Choose a folder' || fail "Escape did not close the folder chooser from $1"
    xdotool key Escape
    wait_until 3 no_window "$1" || fail "$1 ignored Escape after its folder chooser"
}

# A first start makes the database; the store address is a setting.
start
stop_program
sql "INSERT OR REPLACE INTO settings (key, value) VALUES ('addon_store_firefox', 'https://addons.example/firefox/qor?a=1&b=\$(touch $home/pwned)')"

start
open_settings
[ "$WIDTH" -gt 395 ] && [ "$HEIGHT" -gt 445 ] || fail "settings size ${WIDTH}x${HEIGHT}"
window_shot settings-general.png

xdotool key ctrl+Tab; sleep 0.2
xdotool key ctrl+Tab; sleep 0.3
xdotool key space; sleep 0.3                      # the proxy check box has the focus
[ "$(setting proxy_enabled)" = "1" ] || fail "proxy_enabled $(setting proxy_enabled)"
[ "$(setting proxy_port)" = "8888" ] || fail "default port $(setting proxy_port)"

xdotool key Tab; sleep 0.2                        # proxy type
xdotool key Tab; sleep 0.2                        # address
# "127.0.0.1:3" and the rest on the way are complete addresses; the one
# typed is stored, with its port, when the row is left.
xdotool type --delay 80 "127.0.0.1:3128"
xdotool key Tab                                   # port
wait_until 3 setting_is proxy_address "127.0.0.1:3128" || fail "proxy_address $(setting proxy_address)"
wait_until 3 setting_is proxy_port 3128 || fail "port from the address $(setting proxy_port)"

xdotool key ctrl+a
xdotool type --delay 150 "70000"; sleep 0.7
window_shot settings-proxy-port-refused.png
stored=$(setting proxy_port)
[ "$stored" -ge 1 ] && [ "$stored" -le 65535 ] || fail "port $stored stored"

# The refusal shows as light red text under the port row.
red=$(import -window root -crop "300x24+$((X + 10))+$((Y + 243))" txt:- 2>/dev/null \
      | grep -o 'srgb([0-9]*,[0-9]*,[0-9]*)' | awk -F'[(,)]' '$2 > 200 && $3 < 170 && $4 < 170' | wc -l)
[ "$red" -gt 0 ] || fail "no message under the port row"

# Addresses with a login, typed key by key over the address row and left:
# no text on the way is stored ("carol:40713" and "socks5://u:4711" look
# complete), and the whole is refused. Return closing the dialog is the
# barrier: every key before it has been handled.
for typed in "socks5://u:secretpw@127.0.0.1:1080" "carol:hunter2@10.0.0.5:3128" \
             "carol:40713@10.0.0.5:3128" "socks5://u:4711@10.0.0.5"; do
    xdotool key shift+Tab; sleep 0.2              # address
    xdotool key ctrl+a
    xdotool type --delay 80 "$typed"; sleep 0.3
    xdotool key Tab; sleep 0.2                    # port
done
xdotool key shift+Tab; sleep 0.2                  # address
window_shot settings-proxy-login-refused.png
xdotool key Return
wait_until 5 no_window Settings || fail "Return did not close the settings"
for f in "$db" "$db-wal" "$db-journal"; do
    [ -e "$f" ] && grep -a -l -e secretpw -e hunter2 -e 40713 -e 4711 "$f" && fail "a password typed into the address is in $f"
done
[ "$(setting proxy_address)" = "127.0.0.1:3128" ] || fail "proxy_address $(setting proxy_address)"
[ "$(setting proxy_port)" = "$stored" ] || fail "proxy_port $(setting proxy_port), was $stored"

# A complete address typed and not left is kept when Escape closes the dialog.
open_settings
xdotool key ctrl+Tab; sleep 0.2
xdotool key ctrl+Tab; sleep 0.3                   # the proxy check box
xdotool key Tab; sleep 0.2                        # proxy type
xdotool key Tab; sleep 0.2                        # address
xdotool key ctrl+a
xdotool type --delay 80 "10.0.0.7:8081"; sleep 0.3
xdotool key Escape
wait_until 5 no_window Settings || fail "Escape did not close the settings"
wait_until 3 setting_is proxy_address "10.0.0.7:8081" || fail "proxy_address $(setting proxy_address) after Escape"
wait_until 3 setting_is proxy_port 8081 || fail "proxy_port $(setting proxy_port) after Escape"

# The "..." buttons sit at the right of the download folder rows.
open_settings
chooser_then_escape Settings $((X + WIDTH - 28)) $((Y + 101))
xdotool mousemove $((main_x + 22)) $((main_y + 53)) click 1   # the toolbar's first button
wait_window "Add Download"
chooser_then_escape "Add Download" $((X + WIDTH - 30)) $((Y + 202))

# Browser Setup opens the add-ons dialog over the settings.
open_settings
settings_x=$X; settings_y=$Y; settings_w=$WIDTH; settings_h=$HEIGHT
xdotool mousemove $((settings_x + settings_w - 75)) $((settings_y + settings_h - 25)) click 1
wait_window 'Install Browser Addons'
window_shot addons.png
# The Firefox panel is the middle one; its button sits 10 px above the bottom.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 25)) click 1
# The address is the stub's last line: once it is there, the call is whole.
opened_store() { grep -q '^https://addons.example/firefox/' "$home/opened.txt" 2>/dev/null; }
wait_until 5 opened_store || fail "the opener was not started"
[ "$(head -1 "$home/opened.txt")" = "1" ] || fail "opener arguments: $(cat "$home/opened.txt")"
grep -q '^https://addons.example/firefox/qor?a=1&b=' "$home/opened.txt" || fail "opener got $(cat "$home/opened.txt")"
[ -e "$home/pwned" ] && fail "the address ran a command"

# The Chrome panel has no address: its button does nothing. The Firefox
# button clicked after it is the barrier: once its call is recorded, a call
# from the Chrome button would have been recorded before it.
rm -f "$home/opened.txt"
xdotool mousemove $((X + WIDTH / 6)) $((Y + HEIGHT - 25)) click 1
sleep 0.3
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 25)) click 1
wait_until 5 opened_store || fail "the opener was not started again"
[ "$(wc -l < "$home/opened.txt")" -eq 2 ] || fail "a panel without an address opened something: $(cat "$home/opened.txt")"

stop_program
echo "OK"
