#!/usr/bin/env bash
# The roads of a link into the program, on a real X display with a fresh
# HOME, files served by qor_test_server and every downloaded file compared
# with the bytes served:
#   typed   - toolbar "+", type a link, Return: a row, the file in ~/Downloads;
#   copied  - a link put on the CLIPBOARD opens a popup at the top right, a
#             click on it the Add dialog with the link, Return adds it; a link
#             only highlighted (PRIMARY) opens nothing;
#   posted  - one link posted to the browser service adds a row and shows a
#             popup; with add_downloads_using_defaults 0 it opens the filled
#             dialog; two links do nothing;
#   dropped - three lines dragged from another program onto the list: three
#             rows in order;
#   views   - the grid button shows the table (grid_mode 1), right-click
#             Remove removes a row, the list button brings the list back,
#             the footer's pause pauses the queue; a column border dragged
#             in the table's header keeps its place across a restart.
# Screenshots go to $ARTEFACTS (default build/artefacts).
set -u
qor="$1"
server="$2"
drag_source="$3"
artefacts="${ARTEFACTS:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xclip import convert compare sqlite3 curl ss
fresh_home
fail_logs=("$log")
service=http://127.0.0.1:35648/

count_rows() { sql "SELECT count(*) FROM downloads"; }
has_row() { [ "$(sql "SELECT count(*) FROM downloads WHERE source = '$1'")" -eq 1 ]; }
has_rows() { [ "$(count_rows)" -eq "$1" ]; }
same_file() { [ -f "$home/Downloads/$1" ] && cmp -s "$home/Downloads/$1" "$home/served/$1"; }

# The popups at the top right of the screen (325 x 60 once slid open).
popups() {
    # One xdotool for all windows: on a busy machine a process per window
    # takes longer than a popup stays.
    xdo_walk search --onlyvisible --name '.*' getwindowgeometry --shell %@ \
        | awk -F= -v right=$((screen_w - 10)) '
            $1 == "WINDOW" { w = $2 } $1 == "X" { x = $2 } $1 == "Y" { y = $2 }
            $1 == "WIDTH" { width = $2 } $1 == "HEIGHT" { height = $2 }
            $1 == "SCREEN" && y == 10 && height == 60 && x + width == right { print w }'
}
popup_shown() { [ -n "$(popups)" ]; }
# A finished download shows its "Download Complete" popup a moment after its
# file is whole: a "no popup" check must wait for it, or it counts later.
await_complete_popup() { wait_until 10 popup_shown || fail "$1: no Download Complete popup"; }
# The popups seen since mark_popups, by window id: polled at least once in a
# popup's 5 s, each one is seen even when the next comes after it has gone.
mark_popups() { : > "$home/popups-seen"; }
seen_popups() {  # count
    popups >> "$home/popups-seen"
    [ "$(sort -u "$home/popups-seen" | wc -l)" -ge "$1" ]
}
visible_windows() { xdo_walk search --onlyvisible --name '.*' | sort; }
no_popup() { [ -z "$(popups)" ]; }
dialog() { window_named 'Add Download'; }
dialog_shown() { [ -n "$(dialog)" ]; }
no_dialog() { [ -z "$(dialog)" ]; }

click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool click "${3:-1}"
    sleep 0.3
}

# Keys go to the focused window, and for a moment after a window appears the
# X focus can still be on the one before.
focused_on() { [ -n "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# The table's header strip (grid mode: right below the 50 px toolbar),
# without the right end where the list's scrollbar may sit, and with the
# pointer away so that no column is lit up.
header_shot() {
    xdotool mousemove 0 0
    import -window root png:- 2>/dev/null | convert - -crop "$((cw - 20))x20+$cx+$((cy + 54))" +repage "$1"
}
same_image() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
header_is() { header_shot "$home/header-now.png" && same_image "$home/header-now.png" "$1"; }
header_is_not() { header_shot "$home/header-now.png" && ! same_image "$home/header-now.png" "$1"; }
# Token i of table_column_widths is the width of column id i; the file name is column 1.
filename_width() { sql "SELECT value FROM settings WHERE key = 'table_column_widths'" | cut -d, -f2; }
filename_width_is() { [ "$(filename_width)" = "$1" ]; }

post() {
    curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/json' --data "$1" "$service"
}
link_json() { echo "{\"url\":\"$1\",\"filename\":\"\",\"referer\":\"\",\"headers\":[]}"; }

start() {
    start_program
    await_main_window
    # The content below a 25 px title bar and inside 5 px borders.
    cx=$((X + 5)); cy=$((Y + 25)); cw=$((WIDTH - 10)); ch=$((HEIGHT - 30))
    sleep 0.5
}

read -r screen_w screen_h < <(xdotool getdisplaygeometry)

# Files to serve: random bytes of odd sizes.
mkdir -p "$home/served"
args=()
for name in typed.bin copied.bin posted.bin asked.bin drop1.bin drop2.bin drop3.bin; do
    head -c $((100000 + RANDOM)) /dev/urandom > "$home/served/$name"
    args+=(--file "/$name=$home/served/$name")
done
"$server" --quiet "${args[@]}" > "$home/files.txt" &
track $!
"$server" --quiet --rate 16k --gen /slow.bin=8m > "$home/slow.txt" &
track $!
wait_until 15 grep -q '^http' "$home/files.txt" || fail "no file server"
wait_until 15 grep -q '^http' "$home/slow.txt" || fail "no slow server"
base=$(head -1 "$home/files.txt" | sed -E 's#^(http://[^/]+)/.*#\1#')
slow_url=$(head -1 "$home/slow.txt" | cut -d' ' -f1)

# The browser service's port is fixed; on a shared machine other runs may
# hold it for a while, so the program is started again until it is ours.
port_free() { ! ss -Hltn 'sport = :35648' | grep -q .; }
port_ours() { ss -Hltnp 'sport = :35648' | grep -q "pid=$pid,"; }
start_with_service() {
    for _ in $(seq 1 10); do
        wait_until 60 port_free || fail "port 35648 is taken by another program"
        start
        wait_until 10 port_ours && return 0
        stop_program
    done
    fail "the browser service never got port 35648"
}

start_with_service

# --- typed
click_at $((cx + 19)) $((cy + 24))
wait_until 10 dialog_shown || fail "toolbar + opened no Add dialog"
wait_until 10 focused_on "$(dialog)" || fail "the Add dialog never got the keyboard focus"
xdotool type --delay 20 "$base/typed.bin"
sleep 0.3
shot typed-dialog.png
xdotool key Return
wait_until 10 has_row "$base/typed.bin" || fail "typed link: no row"
wait_until 10 no_dialog || fail "typed link: the dialog stayed open"
wait_until 30 same_file typed.bin || fail "typed link: ~/Downloads/typed.bin differs from the served file"
await_complete_popup "typed link"
sleep 0.5
shot typed-row.png

# --- copied (after the finished-download popup has gone)
wait_until 15 no_popup || fail "a popup did not close by itself"
# xclip owns the selection until it ends.
copy() {  # selection text; sets clip
    printf '%s' "$2" > "$home/copy.txt"
    xclip -quiet -selection "$1" "$home/copy.txt" > /dev/null 2>&1 &
    clip=$!
    track "$clip"
}
copy clipboard "$base/copied.bin"
# Slid fully open (on a busy machine the 250 ms slide can take longer). The
# popup closes 5 s after it opened, so the picture is taken beside the click.
popup_open() { popup=$(popups | head -1); [ -n "$popup" ] && geometry "$popup" && [ "$WIDTH" -eq 325 ]; }
wait_until 10 popup_open || fail "copied link: no popup slid open (${popup:+$WIDTH px wide})"
shot copied-popup.png &
track $!
click_at $((X + 200)) $((Y + 30))
wait_until 10 dialog_shown || fail "copied link: a click on the popup opened no Add dialog"
wait_until 10 focused_on "$(dialog)" || fail "copied link: the Add dialog never got the keyboard focus"
sleep 0.3
shot copied-dialog.png
xdotool key Return
wait_until 10 has_row "$base/copied.bin" || fail "copied link: Return in the dialog added no row (link not filled in, or Add off)"
wait_until 30 same_file copied.bin || fail "copied link: ~/Downloads/copied.bin differs from the served file"
await_complete_popup "copied link"

wait_until 15 no_popup || fail "a popup did not close by itself"
# A link only highlighted, with nothing on the CLIPBOARD (its owner gone, as
# when the program that copied ends), held for a few of the program's
# clipboard polls (250 ms); then a link copied after it is the barrier: its
# popup comes after anything the highlighted link caused, and must be the
# only one (a popup stays 5 s).
stop_process "$clip"
rows=$(count_rows)
copy primary "$base/typed.bin?highlighted"
sleep 1
copy clipboard "$base/copied.bin?again"
wait_until 10 popup_shown || fail "a link copied after one only highlighted: no popup"
[ "$(popups | wc -l)" -eq 1 ] || fail "a link only in PRIMARY opened a popup"
has_rows "$rows" || fail "a link only in PRIMARY added a row"
wait_until 15 no_popup || fail "a popup did not close by itself"

# --- posted, with the defaults on
mark_popups
[ "$(post "{\"command\":\"add\",\"links\":[$(link_json "$base/posted.bin")]}")" = 200 ] || fail "posted link: service answer"
wait_until 10 has_row "$base/posted.bin" || fail "posted link: no row"
wait_until 10 seen_popups 1 || fail "posted link: no popup"
sleep 0.4
shot posted-popup.png
wait_until 30 same_file posted.bin || fail "posted link: ~/Downloads/posted.bin differs from the served file"
# The barrier: the download's "Download Complete" popup, the second one,
# comes after anything the handling of the post did or posted.
wait_until 10 seen_popups 2 || fail "posted link: no Download Complete popup"
no_dialog || fail "posted link with defaults on opened the dialog"

# --- dropped: three lines from another program onto the list
rows=$(count_rows)
"$drag_source" "$(printf '%s\n%s\n%s' "$base/drop1.bin" "$base/drop2.bin" "$base/drop3.bin")" > "$home/drag.txt" 2>&1 &
drag=$!
track "$drag"
wait_until 15 grep -q '^shown' "$home/drag.txt" || fail "no drag source"
source_window=$(window_named 'Drag source')
geometry "$source_window"
xdotool mousemove $((X + 50)) $((Y + 50)) mousedown 1
sleep 0.2
for step in 1 2 3 4 5; do xdotool mousemove_relative 10 10; sleep 0.1; done
for step in 1 2 3 4; do xdotool mousemove $((cx + cw / 2 - 40 + step * 10)) $((cy + ch / 2 + step * 10)); sleep 0.3; done
xdotool mouseup 1
wait_until 10 grep -q '^ended' "$home/drag.txt" || fail "the drag did not end"
wait_until 10 has_rows $((rows + 3)) || fail "dropped three links: $(( $(count_rows) - rows )) rows"
dropped=$(sql "SELECT source FROM downloads ORDER BY rowid DESC LIMIT 3" | tac | tr '\n' ' ')
[ "$dropped" = "$base/drop1.bin $base/drop2.bin $base/drop3.bin " ] || fail "dropped links out of order: $dropped"
for name in drop1.bin drop2.bin drop3.bin; do
    wait_until 30 same_file "$name" || fail "dropped link: ~/Downloads/$name differs from the served file"
done
stop_process "$drag"
sleep 0.5
shot dropped-rows.png

# --- views: the grid, Remove from the context menu, the footer's pause
click_at $((cx + cw - 85)) $((cy + 24))
wait_until 10 setting_is grid_mode 1 || fail "grid button: grid_mode not 1"
sleep 0.3
shot grid-headers.png

# The file name column's right border dragged 100 px to the left: the width
# is stored at once, and the header is read back after the next start.
width=$(filename_width)
[ -n "$width" ] && [ "$width" -gt 0 ] 2>/dev/null || width=350
[ "$width" -gt 200 ] || fail "file name column only $width px wide before the drag"
header_shot "$home/header-before.png"
xdotool mousemove $((cx + width)) $((cy + 62))
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove $((cx + width - step * 20)) $((cy + 62)); sleep 0.1; done
xdotool mouseup 1
wait_until 10 filename_width_is $((width - 100)) || fail "dragged column border: file name width $(filename_width), expected $((width - 100))"
wait_until 10 header_is_not "$home/header-before.png" || fail "dragged column border: the header looks as before"
header_shot "$home/header-dragged.png"
shot grid-column-dragged.png

rows=$(count_rows)
first=$(sql "SELECT source FROM downloads ORDER BY rowid LIMIT 1")
click_at $((cx + 100)) $((cy + 92)) 3
menu=$(window_named menu)
[ -n "$menu" ] || fail "right-click opened no menu"
geometry "$menu"
# A finished download's menu: Restart, Remove, ...
click_at $((X + 40)) $((Y + 35))
wait_until 10 has_rows $((rows - 1)) || fail "Remove: $(count_rows) rows, expected $((rows - 1))"
has_row "$first" && fail "Remove removed another row than the first"

# Back to the list, where a row's status has room.
click_at $((cx + cw - 118)) $((cy + 24))
wait_until 10 setting_is grid_mode 0 || fail "list button: grid_mode not 0"
[ "$(post "{\"command\":\"add\",\"links\":[$(link_json "$slow_url")]}")" = 200 ] || fail "slow link: service answer"
wait_until 10 has_row "$slow_url" || fail "slow link: no row"
sleep 1
click_at $((cx + 216)) $((cy + ch - 13))
wait_until 10 query_is "SELECT paused FROM queues WHERE id = 1" 1 || fail "footer pause: the queue is not paused"
sleep 0.5
shot paused-queue.png
stop_program

# --- posted, with the defaults off: the dialog, filled in
sql "INSERT OR REPLACE INTO settings (key, value) VALUES ('add_downloads_using_defaults', '0'); UPDATE queues SET paused = 0"
start_with_service

# --- the column width after the restart, in the table as it is shown
click_at $((cx + cw - 85)) $((cy + 24))
wait_until 10 setting_is grid_mode 1 || fail "grid button after restart: grid_mode not 1"
wait_until 10 header_is "$home/header-dragged.png" || fail "after restart the table's header differs from the one left before the quit"
[ "$(filename_width)" = $((width - 100)) ] || fail "after restart: file name width $(filename_width), expected $((width - 100))"
shot grid-column-restarted.png
click_at $((cx + cw - 118)) $((cy + 24))
wait_until 10 setting_is grid_mode 0 || fail "list button after restart: grid_mode not 0"
sleep 0.3
[ "$(post "{\"command\":\"add\",\"links\":[$(link_json "$base/asked.bin")]}")" = 200 ] || fail "posted link: service answer"
wait_until 10 dialog_shown || fail "posted link with defaults off: no dialog"
wait_until 10 focused_on "$(dialog)" || fail "posted link with defaults off: the dialog never got the keyboard focus"
sleep 0.3
shot posted-dialog.png
has_row "$base/asked.bin" && fail "posted link with defaults off added a row before the dialog"
xdotool key Return
wait_until 10 has_row "$base/asked.bin" || fail "posted link with defaults off: Return in the dialog added no row"
wait_until 30 same_file asked.bin || fail "posted link: ~/Downloads/asked.bin differs from the served file"
await_complete_popup "posted link with defaults off"

wait_until 15 no_popup || fail "a popup did not close by itself"
rows=$(count_rows)
xdotool mousemove 0 0   # no tooltip comes up meanwhile
sleep 0.3
windows_before=$(visible_windows)
[ "$(post "{\"command\":\"add\",\"links\":[$(link_json "$base/typed.bin?1"),$(link_json "$base/typed.bin?2")]}")" = 200 ] \
    || fail "two links: service answer"
# The barrier: one link posted after them opens its dialog; the program
# handles the posts in order, so anything the two did is on screen by then.
[ "$(post "{\"command\":\"add\",\"links\":[$(link_json "$base/typed.bin?3")]}")" = 200 ] || fail "barrier link: service answer"
wait_until 10 dialog_shown || fail "a link posted after two: no dialog"
new_windows=$(comm -13 <(echo "$windows_before") <(visible_windows))
[ "$new_windows" = "$(dialog)" ] || fail "two posted links opened windows: $(for w in $new_windows; do xdotool getwindowname "$w"; done | tr '\n' ' ')"
has_rows "$rows" || fail "two posted links added rows"
no_popup || fail "two posted links showed a popup"
stop_program

no_assertions "$log" "$home/drag.txt"

echo "typed, copied, posted, dropped links and the views: ok (screenshots in $artefacts)"
