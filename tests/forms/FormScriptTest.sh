#!/usr/bin/env bash
# The form sample on a real X display, driven with xdotool as a keyboard user
# would: typing reports once per character, Tab moves to the next row,
# Ctrl+Tab switches tabs, Space toggles a schedule day (which writes
# default_schedule), Return presses the default button, "..." opens the
# folder chooser and cancelling it changes nothing and leaves the focus on
# "...", Escape hides the window and the program keeps running. Screenshots
# of the General and Schedule tabs go to $ARTEFACTS (default: the second
# argument).
set -u
sample="$1"
artefacts="${ARTEFACTS:-${2:-$(dirname "$sample")/artefacts}}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_display
require_tool xdotool import
fresh_home
out="$home/out.txt"
fail_logs=("$out" "$home/err.txt")

# Waits until the output holds at least n lines matching the pattern.
expect_lines() {
    local pattern="$1" n="$2" what="$3"
    for _ in $(seq 1 50); do
        [ "$(grep -c -- "$pattern" "$out")" -ge "$n" ] && return 0
        sleep 0.1
    done
    fail "$what: expected $n line(s) matching '$pattern', got $(grep -c -- "$pattern" "$out")"
}

key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }

"$sample" > "$out" 2> "$home/err.txt" &
pid=$!
track "$pid"
wait_until 10 has_window "Form sample" || fail "no window"
window=$(window_named "Form sample")
xdotool windowfocus --sync "$window" 2>/dev/null

# The sample reports where the keyboard focus is ("focus <row>").
focus_is() { [ "$(grep '^focus ' "$out" | tail -1)" = "focus $1" ]; }
expect_focus() {
    for _ in $(seq 1 50); do focus_is "$1" && return 0; sleep 0.1; done
    fail "$2: the focus is not on row $1 ($(grep '^focus ' "$out" | tail -1))"
}

# The window's first activation hands the focus to the first row: it must
# arrive before a key moves the focus on (it comes late on a busy machine).
expect_focus 1 "the window's first activation"

window_shot() { import -window "$window" "$artefacts/$1" 2>/dev/null; }

# The first row of the first tab has the focus: one report per character.
xdotool type --delay 150 "abc"
expect_lines '^changed 1$' 3 "typing into the first row"
sleep 0.3
[ "$(grep -c '^changed 1$' "$out")" -eq 3 ] || fail "typing three characters gave $(grep -c '^changed 1$' "$out") reports"

# Tab reaches the next row (the password).
key Tab
expect_focus 2 "Tab from the first row"
xdotool type --delay 150 "p"
expect_lines '^changed 2$' 1 "Tab to the password row"
window_shot form-general.png

# Ctrl+Tab twice: the schedule tab, focus on its master switch.
key ctrl+Tab
key ctrl+Tab
key space
expect_lines '^default_schedule 1,1,1,1,1,1,1,1,0,0$' 1 "Space on the master switch"
key Tab
key space
expect_lines '^default_schedule 1,1,0,1,1,1,1,1,0,0$' 1 "Space on Monday"
expect_lines '^changed 11$' 2 "schedule reports"
window_shot form-schedule.png

# Return on a focused check box presses the default button.
key Return
expect_lines '^button 0$' 1 "Return"
grep -q '^value 1 abc$' "$out" || fail "typed text"
grep -q '^value 11 1,1,0,1,1,1,1,1,0,0$' "$out" || fail "schedule value"

# Back to General; Tab to "..." and open the chooser, then cancel it.
folder_reports=$(grep -c '^changed 3$' "$out")   # the value set at start
key ctrl+Tab
key Tab
key Tab
key Tab
key space
wait_until 5 has_window_matching '^Choose a folder to save' || fail "the folder chooser did not open"
chooser=$(window_matching '^Choose a folder to save')
shot form-folder-chooser.png
xdotool windowfocus --sync "$chooser" 2>/dev/null
key Escape
wait_until 3 no_window_matching '^Choose a folder to save' || fail "the chooser did not close on Escape"
[ "$(grep -c '^changed 3$' "$out")" -eq "$folder_reports" ] || fail "cancelling the chooser reported a change"

# The focus is back on "..." with no click (no window manager hands it
# back); Shift+Tab to the folder's text, where Return presses the default
# button ("..." itself would take Return as a click).
expect_focus 3 "back from the chooser"
key shift+Tab
key Return
expect_lines '^button 0$' 2 "Return after the chooser"
[ "$(grep -c '^value 3 Downloads/$' "$out")" -eq 2 ] || fail "folder value changed by a cancelled chooser"

# Escape hides the window; the program runs on.
key Escape
wait_until 5 no_window "Form sample" || fail "Escape did not hide the window"
kill -0 "$pid" 2>/dev/null || fail "the program ended on Escape"

echo "form script: typing, Tab, Ctrl+Tab, Space, Return, chooser cancel, Escape: ok (screenshots in $artefacts)"
