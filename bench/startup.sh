#!/usr/bin/env bash
# Start-up with a long list: a qor.db seeded with 10,000 downloads (nine in
# ten finished, the rest paused part-way), then qor started under Xvfb with a
# fresh HOME. Reports, per run, the time from exec to the main window being
# mapped and to the first screenshot of it that shows rows,
# and the peak RSS (VmHWM) 10 s after exec.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
#
# Needs a display; without one it runs itself under xvfb-run. The last
# screenshot is left in BUILD_DIR/artefacts/startup-10000.png.
set -euo pipefail
. "$(dirname "$0")/seed-downloads.sh"
build="${1:-build}"
runs="${2:-3}"
qor="$build/qor"
[ -x "$qor" ] || { echo "no $qor; build first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi

artefacts="$build/artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
unset XDG_CONFIG_HOME

now() { date +%s.%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# The main window's id once it is mapped. xdotool search --sync can die of an
# X error when another window goes away while it walks the tree; asking
# again every 10 ms is as quick and survives that. Gives up when the program
# has ended or after 30 s.
wait_window() {
    local w deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
        w=$(xdotool search --onlyvisible --name '^qor$' 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.01
    done
    return 1
}
no_window() { echo "no window; the program's last lines:" >&2; tail -5 "$1" >&2; exit 1; }

# One empty database made by the program itself, seeded once and copied
# into every run's HOME.
seed="$work/seed"
mkdir -p "$seed"
HOME="$seed" "$qor" 2> "$work/seed.log" &
pid=$!
wait_window > /dev/null || no_window "$work/seed.log"
sleep 1
kill -TERM "$pid"; wait "$pid"; pid=

seed_downloads "$seed/.config/qor/qor.db" 10000 10

echo "| run | exec to window ms | exec to screenshot with rows ms | VmHWM after 10 s MiB |"
echo "|---|---:|---:|---:|"
for run in $(seq 1 "$runs"); do
    home="$work/run$run"
    mkdir -p "$home"
    cp -a "$seed/.config" "$home/"

    start=$(now)
    HOME="$home" "$qor" 2> "$home/qor.log" &
    pid=$!
    window=$(wait_window) || no_window "$home/qor.log"
    shown=$(now)
    # Screenshots until the list shows rows: an empty list is one colour.
    shot=
    for _ in $(seq 1 200); do
        import -window "$window" "$artefacts/startup-10000.png" 2>/dev/null
        taken=$(now)
        if [ "$(convert "$artefacts/startup-10000.png" -crop 360x400+20+140 +repage -format %k info: 2>/dev/null)" -gt 8 ] 2>/dev/null; then
            shot=$taken
            break
        fi
    done
    [ -n "$shot" ] || { echo "no rows shown" >&2; exit 1; }

    sleep "$(awk -v a="$start" -v b="$(now)" 'BEGIN { r = 10 - (b - a); printf "%.2f", (r > 0 ? r : 0) }')"
    hwm=$(awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
    kill -TERM "$pid"; wait "$pid"; pid=

    echo "| $run | $(ms "$start" "$shown") | $(ms "$start" "$shot") | $hwm |"
done
