#!/usr/bin/env bash
# The main window on a real X display, driven with xdotool: the first start
# shows the window centred at its default size, a moved window comes back
# where it was after a restart, the close button hides the window when a
# tray runs (trayer) and a second start brings it back; the tray icon
# takes the tray's height as a square. Screenshots go to
# $ARTEFACTS (default build/artefacts) for a person to look at.
set -u
qor="$1"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xwininfo import trayer
fresh_home
fail_logs=("$log")

start() {
    start_program
    await_main_window
    sleep 0.5
    geometry "$window"
}

read -r screen_w screen_h < <(xdotool getdisplaygeometry)

start
shot first-start.png
# Content 400 x 600, a 25 px title bar and 5 px borders.
[ "$WIDTH" -eq 410 ] && [ "$HEIGHT" -eq 635 ] || fail "size ${WIDTH}x${HEIGHT}"
centre_x=$(( (screen_w - WIDTH) / 2 )); centre_y=$(( (screen_h - HEIGHT) / 2 ))
[ $(( X - centre_x )) -le 2 ] && [ $(( centre_x - X )) -le 2 ] || fail "not centred: x=$X expected $centre_x"
[ $(( Y - centre_y )) -le 2 ] && [ $(( centre_y - Y )) -le 2 ] || fail "not centred: y=$Y expected $centre_y"

# The title bar is drawn by the program in the window colour 0x202020.
pixel=$(import -window root -crop "1x1+$((X + 20))+$((Y + 8))" txt:- 2>/dev/null | tail -1)
case "$pixel" in
    *"#202020"*) ;;
    *) fail "title bar pixel: $pixel" ;;
esac

xdotool windowmove "$window" 60 70
sleep 1
stop_program

start
shot after-restart.png
[ "$X" -eq 60 ] && [ "$Y" -eq 70 ] || fail "position after restart ${X},${Y}, expected 60,70"

# No tray on this display: the close button must not make the window
# unreachable (it minimises, which bare Xvfb ignores).
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
sleep 0.5
has_window qor || fail "closed without a tray, the window is gone"
stop_program

# With a tray: close hides the window, a second start shows it again.
trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
tray=$!
track "$tray"
sleep 1
start

# The icon window sits in a socket of the tray's panel and must take the
# panel's height as a square (a 1 px wide icon cannot be clicked).
panel=$(xdo_walk search --name '^panel$' | head -1)
[ -n "$panel" ] || fail "no trayer panel"
# Our mark is drawn at that size: blue in the middle of the icon.
icon_size="" pixel=""
for _ in $(seq 1 50); do
    icon_size=$(xwininfo -tree -id "$panel" | awk '/"qor"/ { print $(NF-1); exit }' | sed 's/+.*//')
    if [ "$icon_size" = "30x30" ]; then
        read -r icon_x icon_y < <(xwininfo -tree -id "$panel" | awk '/"qor"/ { print $NF; exit }' | tr '+' ' ')
        pixel=$(import -window root -crop "1x1+$((icon_x + 6))+$((icon_y + 15))" txt:- 2>/dev/null | tail -1)
        case "$pixel" in
            *"srgb("[0-9],1[0-4][0-9],2[0-2][0-9]")"*) break ;;   # our blue, 0079d4
        esac
    fi
    sleep 0.1
done
[ "$icon_size" = "30x30" ] || fail "tray icon is ${icon_size:-missing}, expected 30x30 in a 32 px tray"
case "$pixel" in
    *"srgb("[0-9],1[0-4][0-9],2[0-2][0-9]")"*) ;;
    *) fail "tray icon pixel: $pixel" ;;
esac
geometry "$panel"
shot tray.png "${WIDTH}x${HEIGHT}+${X}+${Y}"
geometry "$window"

xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
wait_until 5 no_window qor || fail "close did not hide the window to the tray"
timeout 10 "$qor" 2>/dev/null || fail "second start did not exit 0"
wait_until 5 has_window qor || fail "a second start did not bring the window back"
shot shown-again.png
stop_program
stop_process "$tray"

no_assertions "$log"

echo "window: default size, centred, position kept, close with and without a tray, tray icon size: ok (screenshots in $artefacts)"
