#!/usr/bin/env bash
# "cmake --install" into a temporary prefix gives what a desktop needs: the
# program in bin, a valid menu entry and our icon as SVG and as PNGs of the
# theme's sizes. The installed program answers --version.
#
# It installs from a build of the program alone, as scripts/run.sh leaves it,
# not from the full build the tests ran from: whatever the install copies
# must come with the `qor` target. That build goes to a folder of its own
# beside the given one, configured from the same sources with the same
# settings. At the same depth, and with ccache told where the tree starts,
# its compiles are the full build's own, served from the cache.
# Neither the build nor the install may print a JUCE assertion.
#
# Then the installed program, started as its menu entry starts it (the name
# found on PATH) from another folder, ticks start at login in Settings: the
# autostart entry must name the program's own file, quoted (the prefix holds
# a blank), and unticking must find the entry and remove it.
set -u
build=$(cd "$1" && pwd)
artefacts="${ARTEFACTS:-$build/artefacts}"
mkdir -p "$artefacts"
. "$(dirname "$0")/../support/ScriptSupport.sh"
own_network "$@"
require_display
require_tool cmake desktop-file-validate xdotool
# ccache keeps its cache under HOME: the build runs with the caller's.
user_home="$HOME"
fresh_home
prefix="$home/local apps"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source_dir=$(cached CMAKE_HOME_DIRECTORY)
[ -f "$source_dir/CMakeLists.txt" ] || fail "no sources named in $build/CMakeCache.txt"

qor_only="$build-qor-only"
export CCACHE_BASEDIR="$(dirname "$build")" CCACHE_NOHASHDIR=1
remove_qor_only() { rm -rf "$qor_only"; }
cleanup_hook=remove_qor_only
remove_qor_only

fail_logs=("$home/configure.log" "$home/build.log" "$home/install.log" "$log")
HOME="$user_home" cmake -S "$source_dir" -B "$qor_only" -G "$(cached CMAKE_GENERATOR)" \
      -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
      -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DQOR_WERROR="$(cached QOR_WERROR)" \
      -DQOR_ASSERTIONS="$(cached QOR_ASSERTIONS)" > "$home/configure.log" 2>&1 || fail "configuring $qor_only"
HOME="$user_home" cmake --build "$qor_only" --target qor --parallel "$(nproc)" > "$home/build.log" 2>&1 \
    || fail "building the qor target alone"
cmake --install "$qor_only" --prefix "$prefix" > "$home/install.log" 2>&1 || fail "cmake --install after building qor alone"
no_assertions "$home/build.log" "$home/install.log"

[ -x "$prefix/bin/qor" ] || fail "no bin/qor"
[ "$("$prefix/bin/qor" --version)" = "qor 46" ] || fail "the installed program does not answer --version"

entry="$prefix/share/applications/qor.desktop"
[ -f "$entry" ] || fail "no menu entry"
desktop-file-validate "$entry" || fail "the menu entry does not validate"
for line in "Exec=qor" "Icon=qor" "Categories=Network;FileTransfer;" "StartupWMClass=qor" "Type=Application"; do
    grep -q -x -F "$line" "$entry" || fail "the menu entry lacks $line"
done
grep -q "^Name=." "$entry" && grep -q "^Comment=." "$entry" || fail "the menu entry lacks a Name or a Comment"

icons="$prefix/share/icons/hicolor"
grep -q "<svg" "$icons/scalable/apps/qor.svg" 2>/dev/null || fail "no scalable icon"

# Width and height are the big-endian words at bytes 16 and 20 of a PNG.
for size in 48 128 256; do
    png="$icons/${size}x${size}/apps/qor.png"
    [ -f "$png" ] || fail "no ${size} px icon"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$w" -eq "$size" ] && [ "$h" -eq "$size" ] || fail "$png is ${w}x${h}"
done

# The settings dialog's start-at-login check box (General tab, first box).
click_run_at_login() {
    open_settings "$1"
    geometry "$(window_named Settings)"
    click_at $((X + 26)) $((Y + 208))
}

export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$home/elsewhere"
autostart="$home/.config/autostart/qor.desktop"
(cd "$home/elsewhere" && PATH="$prefix/bin:$PATH" exec qor >> "$log" 2>&1) &
pid=$!
track "$pid"
await_main_window
click_run_at_login "ticking start at login"
wait_until 5 test -f "$autostart" || fail "no autostart entry after ticking start at login"
shot install-run-at-login.png "${WIDTH}x${HEIGHT}+${X}+${Y}"

# The Exec value, quoted by the Desktop Entry rules: string escapes, then
# the double quotes with their backslash escapes.
exec_value=$(sed -n 's/^Exec=//p' "$autostart")
[ "$exec_value" = "\"$prefix/bin/qor\"" ] || fail "Exec=$exec_value for $prefix/bin/qor"
exec_path=${exec_value#\"}
exec_path=${exec_path%\"}
[ -f "$exec_path" ] && [ "$exec_path" -ef "/proc/$pid/exe" ] || fail "Exec=$exec_value is not the running program"

# Settings shows the entry as on (isRunAtLogin read it): the click turns it off.
xdotool key Escape
wait_until 5 no_window Settings || fail "Escape did not close Settings"
click_run_at_login "unticking start at login"
wait_until 5 test ! -e "$autostart" || fail "unticking start at login left the entry"
stop_program
no_assertions "$log"

echo "install after building qor alone: bin/qor, menu entry (valid), icons scalable and 48/128/256, no assertion;" \
     "started through PATH from another folder, start at login names the running program: ok"
