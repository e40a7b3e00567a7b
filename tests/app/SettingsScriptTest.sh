#!/usr/bin/env bash
# The settings dialog of the real program on an X display, driven with
# xdotool: Ctrl+Tab to the Proxy tab, tick the proxy, an address with a
# port, a port beyond 65535 refused with its message, Return closes; then
# Browser Setup and a store button reaching a stub xdg-open first in PATH.
# sqlite3 checks what was stored. Screenshots go to $ARTEFACTS (default
# build/artefacts).
set -u
qor="$1"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
home=$(mktemp -d)
trap 'kill -9 "${pid:-0}" 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_CONFIG_HOME
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
db="$home/.config/qor/qor.db"

# The stub opener records its arguments, one per line.
mkdir "$home/bin"
cat > "$home/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$#" "\$@" > "$home/opened.txt"
STUB
chmod +x "$home/bin/xdg-open"
export PATH="$home/bin:$PATH"

fail() { echo "FAIL: $*"; echo "--- log"; cat "$home/qor.log"; exit 1; }

wait_window() {   # name pattern; sets $window
    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window $1"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

start() {
    "$qor" 2>> "$home/qor.log" &
    pid=$!
    wait_window '^qor$'
    main_x=$X; main_y=$Y; main_w=$WIDTH
}

stop() {
    kill -TERM "$pid"
    wait "$pid" || fail "exit code after SIGTERM"
}

setting() { sqlite3 -cmd ".timeout 3000" "$db" "SELECT value FROM settings WHERE key = '$1'"; }

shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$artefacts/$1" 2>/dev/null; }

open_settings() {
    # The settings command is the rightmost toolbar button (toolbar 5 px
    # borders, 25 px title bar, 32 px buttons).
    xdotool mousemove $((main_x + main_w - 24)) $((main_y + 53)) click 1
    wait_window '^Settings$'
}

# A first start makes the database; the store address is a setting.
start
stop
sqlite3 -cmd ".timeout 3000" "$db" "INSERT OR REPLACE INTO settings (key, value) VALUES ('addon_store_firefox', 'https://addons.example/firefox/qor?a=1&b=\$(touch $home/pwned)')"

start
open_settings
[ "$WIDTH" -gt 395 ] && [ "$HEIGHT" -gt 445 ] || fail "settings size ${WIDTH}x${HEIGHT}"
shot settings-general.png

xdotool key ctrl+Tab; sleep 0.2
xdotool key ctrl+Tab; sleep 0.3
xdotool key space; sleep 0.3                      # the proxy check box has the focus
[ "$(setting proxy_enabled)" = "1" ] || fail "proxy_enabled $(setting proxy_enabled)"
[ "$(setting proxy_port)" = "8888" ] || fail "default port $(setting proxy_port)"

xdotool key Tab; sleep 0.2                        # proxy type
xdotool key Tab; sleep 0.2                        # address
xdotool type --delay 80 "127.0.0.1:3128"; sleep 0.5
[ "$(setting proxy_address)" = "127.0.0.1:3128" ] || fail "proxy_address $(setting proxy_address)"
[ "$(setting proxy_port)" = "3128" ] || fail "port from the address $(setting proxy_port)"

xdotool key Tab; sleep 0.2                        # port
xdotool key ctrl+a
xdotool type --delay 150 "70000"; sleep 0.7
shot settings-proxy-port-refused.png
stored=$(setting proxy_port)
[ "$stored" -ge 1 ] && [ "$stored" -le 65535 ] || fail "port $stored stored"

# The refusal shows as light red text under the port row.
red=$(import -window root -crop "300x24+$((X + 10))+$((Y + 243))" txt:- 2>/dev/null \
      | grep -o 'srgb([0-9]*,[0-9]*,[0-9]*)' | awk -F'[(,)]' '$2 > 200 && $3 < 170 && $4 < 170' | wc -l)
[ "$red" -gt 0 ] || fail "no message under the port row"

xdotool key Return; sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null)" ] || fail "Return did not close the settings"

# Browser Setup opens the add-ons dialog over the settings.
open_settings
settings_x=$X; settings_y=$Y; settings_w=$WIDTH; settings_h=$HEIGHT
xdotool mousemove $((settings_x + settings_w - 75)) $((settings_y + settings_h - 25)) click 1
wait_window '^Install Browser Addons$'
shot addons.png
# The Firefox panel is the middle one; its button sits 10 px above the bottom.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 25)) click 1
for _ in $(seq 1 50); do [ -f "$home/opened.txt" ] && break; sleep 0.1; done
[ -f "$home/opened.txt" ] || fail "the opener was not started"
[ "$(head -1 "$home/opened.txt")" = "1" ] || fail "opener arguments: $(cat "$home/opened.txt")"
grep -q '^https://addons.example/firefox/qor?a=1&b=' "$home/opened.txt" || fail "opener got $(cat "$home/opened.txt")"
[ -e "$home/pwned" ] && fail "the address ran a command"

# The Chrome panel has no address: its button does nothing.
rm -f "$home/opened.txt"
xdotool mousemove $((X + WIDTH / 6)) $((Y + HEIGHT - 25)) click 1
sleep 1
[ -f "$home/opened.txt" ] && fail "a panel without an address opened something"

stop
echo "OK"
