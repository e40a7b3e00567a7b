#!/usr/bin/env bash
# "cmake --install" into a temporary prefix gives what a desktop needs: the
# program in bin, a valid menu entry and our icon as SVG and as PNGs of the
# theme's sizes. The installed program answers --version.
set -u
build="$1"
. "$(dirname "$0")/../support/ScriptSupport.sh"
require_tool cmake desktop-file-validate
fresh_home
prefix="$home/prefix"

fail_logs=("$home/install.log")
cmake --install "$build" --prefix "$prefix" > "$home/install.log" 2>&1 || fail "cmake --install"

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

echo "install: bin/qor, menu entry (valid), icons scalable and 48/128/256: ok"
