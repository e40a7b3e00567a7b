#!/usr/bin/env bash
# Links reaching the Add Download dialog in the real program on an X display:
#  - five links copied one per line (xclip), then the toolbar's Add: the
#    dialog opens in multiple mode with one link per line; Add adds five in order;
#  - two browser links posted 0.5 s apart while the dialog path is chosen:
#    both taken, the second joins the open dialog; a request of two links is
#    left to the browser;
#  - a clipboard text cut by the X read (430,000 bytes): pasted into the
#    URL row (the read stops at 400,000 bytes, here right at a line end), it
#    is reported under the row and nothing is pasted or added (Add stays
#    disabled; a link typed after it is the only one added);
#  - one link copied, then the toolbar's Add: the dialog opens with it
#    selected, and a link typed over it replaces it; Escape closes the dialog.
# Binds the service's fixed port: run it in a network namespace of its own.
# Screenshots go to $2 (default build/artefacts).
set -u
qor="$1"
artefacts="${2:-$(dirname "$qor")/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool xclip curl sqlite3 import
fresh_home
fail_logs=("$log")
clip=

main_origin() {
    geometry "$(window_named qor)" || fail "no main window geometry"
    MX=$(( X + 5 )); MY=$(( Y + 30 ))
}
toolbar_click() { main_origin; xdotool mousemove $(( MX + 10 + 33 * $1 + 9 )) $(( MY + 24 )) click 1; sleep 0.3; }

start_qor() {
    start_program
    wait_until 10 has_window qor || fail "no main window"
    sleep 0.5
}

# Serves the file as the CLIPBOARD until the next call.
copy() {
    [ -n "$clip" ] && stop_process "$clip"
    xclip -quiet -selection clipboard -in "$1" >/dev/null 2>&1 &
    clip=$!
    track "$clip"
    wait_until 3 sh -c "xclip -selection clipboard -out -target TARGETS >/dev/null 2>&1" || fail "xclip does not serve"
}

post() {
    curl -s --max-time 5 -H 'Content-Type: application/json' --data "$1" http://127.0.0.1:35648/
}

# The Add button, first of the left group, 19 px above the content's bottom.
press_add() {
    geometry "$(window_named "Add Download")" || fail "no Add Download geometry"
    local border=$(( (WIDTH - 500) / 2 ))
    xdotool mousemove $(( X + border + 73 )) $(( Y + HEIGHT - border - 19 )) click 1
}

count() { sql "select count(*) from downloads;"; }

# Types the link into the open dialog and presses Return: the dialog must
# close with n downloads stored, the link the last of them.
type_and_add() {  # link n when
    xdotool type --delay 5 "$1"
    sleep 0.3
    xdotool key Return
    wait_until 5 no_window "Add Download" || fail "the dialog did not take the link typed $3"
    wait_until 5 query_is "select count(*) from downloads;" "$2" || fail "one link expected $3: $(sql 'select source from downloads;')"
    query_is "select source from downloads order by rowid desc limit 1;" "$1" \
        || fail "another link than the one typed $3 was added: $(sql 'select source from downloads;')"
}

# The dialog path for browser links, stored before the start that reads it.
start_qor
stop_program
sql "insert or replace into settings (key, value) values ('add_downloads_using_defaults', '0');"
start_qor

# --- five links from the clipboard ------------------------------------------------
for i in 1 2 3 4 5; do echo "http://127.0.0.1:9/five/file-$i.bin"; done > "$home/five.txt"
copy "$home/five.txt"
sleep 0.6
toolbar_click 0
await_window "Add Download" || fail "no Add Download dialog"
sleep 0.5
shot add-dialog-five-links.png
press_add
wait_until 5 no_window "Add Download" || fail "Add Download stayed open"
wait_until 5 test "$(count)" = 5 || fail "five links expected: $(sql 'select source from downloads;')"
[ "$(sql "select group_concat(source, ' ') from (select source from downloads order by rowid);")" = \
  "$(tr '\n' ' ' < "$home/five.txt" | sed 's/ $//')" ] || fail "links not added in order: $(sql 'select source from downloads;')"

# --- two browser links while the dialog is open -------------------------------------
one() { printf '{"links":[{"url":"http://127.0.0.1:9/browser/%s","referer":"","headers":[]}]}' "$1"; }
[ "$(post "$(one a.bin)")" = '{"Success":true,"Data":null}' ] || fail "first link not taken"
sleep 0.5
[ "$(post "$(one b.bin)")" = '{"Success":true,"Data":null}' ] || fail "second link not taken"
two='{"links":[{"url":"http://127.0.0.1:9/browser/c.bin"},{"url":"http://127.0.0.1:9/browser/d.bin"}]}'
[ "$(post "$two")" = '{"Success":false,"Data":null}' ] || fail "a request of two links was taken"
await_window "Add Download" || fail "no Add Download dialog for the browser links"
sleep 0.4
shot add-dialog-joined-links.png
[ "$(xdo_walk search --onlyvisible --name '^Add Download$' | wc -l)" = 1 ] || fail "more than one Add Download window"
press_add
wait_until 5 no_window "Add Download" || fail "Add Download stayed open"
wait_until 5 test "$(count)" = 7 || fail "both browser links expected: $(sql 'select source from downloads;')"
[ "$(sql "select count(*) from downloads where source like '%/browser/a.bin' or source like '%/browser/b.bin';")" = 2 ] \
    || fail "a browser link was lost: $(sql 'select source from downloads;')"

# --- a paste cut by the clipboard read ------------------------------------------------
for i in $(seq 1 10000); do printf 'http://127.0.0.1:9/many/file-%06d.bin\n' "$i"; done | head -c 430000 > "$home/many.txt"
copy "$home/many.txt"
sleep 0.6
toolbar_click 0
await_window "Add Download" || fail "no Add Download dialog for the paste"
xdotool key ctrl+v
sleep 1
shot add-dialog-cut-paste.png
press_add    # nothing pasted: Add stays disabled and the dialog open
# The barrier: a link typed into the same dialog after the click, then
# Return. It is added only if the dialog was still open, and it can only be
# stored after anything the click would have added.
type_and_add "http://127.0.0.1:9/after/last.bin" 8 "after the cut paste"
[ "$(sql "select count(*) from downloads where source like '%/many/%';")" = 0 ] || fail "a cut paste added links"

# --- a link copied, another typed over it ---------------------------------------------
echo "http://127.0.0.1:9/photos/photo1.jpg" > "$home/one.txt"
copy "$home/one.txt"
sleep 0.6
toolbar_click 0
await_window "Add Download" || fail "no Add Download dialog for the copied link"
shot add-dialog-clipboard-link.png
type_and_add "http://127.0.0.1:9/photos/photo2.jpg" 9 "over the copied one"

toolbar_click 0
await_window "Add Download" || fail "no Add Download dialog for Escape"
xdotool key Escape
wait_until 5 no_window "Add Download" || fail "Escape did not close the dialog"

stop_program
echo "add links: five from the clipboard, two joined browser links, a cut paste refused, a copied link typed over: ok (screenshots in $artefacts)"
