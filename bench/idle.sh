#!/usr/bin/env bash
# Idle cost: qor with nothing to do next to a bare JUCE program built from
# the same JUCE library (one empty window and a tray icon, qor_idle_bare),
# and next to that bare program waking as often as idle qor must
# (qor_idle_bare --ticks: a text field, a 100 ms loop, three 250 ms
# timers), all started at the same moment on one Xvfb with a tray (trayer)
# and a clipboard owner (xclip holding a short text, as on a desktop), so
# machine load falls on all alike. Four cases: an empty list and 10,000
# finished downloads, each with the window shown and hidden in the tray
# (the bare programs hide their windows too), the pointer off every window.
# After a settling time, CPU (the scheduler's run time of all threads,
# /proc/<pid>/task/*/schedstat, exact where utime and stime are sampled at
# the clock tick) and context switches (/proc/<pid>/task/*/status) are
# taken over SECONDS. Run by hand:
#
#   unshare -n sh -c 'ip link set lo up && bench/idle.sh [BUILD_DIR] [SECONDS] [ROUNDS]'
#
# (defaults: build, 60, 1); QOR=/path/to/qor measures another build of qor
# (before and after a change) against the same bare program. The private
# network keeps qor's extension port away from other programs on the
# machine. Prints one markdown table. On a machine busy with other work,
# pin the whole run (Xvfb, the tray, the programs) to CPUs of its own:
#
#   unshare -n taskset -c 0,1 sh -c 'ip link set lo up && bench/idle.sh build 45 3'
set -euo pipefail
. "$(dirname "$0")/seed-downloads.sh"
build="${1:-build}"
seconds="${2:-60}"
rounds="${3:-1}"
qor="${QOR:-$build/qor}"
bare="$build/bench/qor_idle_bare"
for p in "$qor" "$bare"; do
    [ -x "$p" ] || { echo "no $p; build qor and qor_idle_bare first" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$seconds" "$rounds"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME
settle=15

trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
pids+=($!)
printf 'some words copied a while ago' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
pids+=($!)
# Idle means nobody at the mouse: the pointer rests off both windows and the tray.
xdotool mousemove 0 1023
sleep 1

# One database made by the program itself, then the two lists.
seed="$work/seed"
mkdir -p "$seed"
HOME="$seed" "$qor" 2> "$work/seed.log" &
pid=$!
pids+=("$pid")
for _ in $(seq 1 300); do
    [ -s "$seed/.config/qor/qor.db" ] && xdotool search --onlyvisible --name '^qor$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
kill -TERM "$pid"; wait "$pid" || true

db() { echo "$1/.config/qor/qor.db"; }
mkdir -p "$work/empty" "$work/full"
cp -a "$seed/.config" "$work/empty/"
cp -a "$seed/.config" "$work/full/"
seed_downloads "$(db "$work/full")" 10000 0

# Run time in nanoseconds, and context switches, of every thread.
runtime() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d", n }'; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
percent() { awk -v t="$1" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / 1e9 / s }'; }
ratio() { awk -v b="$1" -v q="$2" 'BEGIN { if (b > 0) printf "%.2f", q / b; else print "-" }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%d", n / s }'; }

echo "Machine load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min; $(nproc) cores)"
echo
echo "| round | list | window | bare CPU % | bare + ticks CPU % | qor CPU % | qor / bare | qor / bare + ticks | bare switches/s | bare + ticks switches/s | qor switches/s |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for round in $(seq 1 "$rounds"); do
    for list in empty full; do
        for window in shown hidden; do
            home="$work/run-$list-$window"
            rm -rf "$home"; mkdir -p "$home"
            cp -a "$work/$list/.config" "$home/"
            hide=0; bareArgs=()
            [ "$window" = hidden ] && { hide=1; bareArgs=(--hidden); }
            sqlite3 "$(db "$home")" "INSERT OR REPLACE INTO settings (key, value) VALUES ('hide_main_window_on_startup', '$hide')"

            HOME="$home" "$qor" 2> "$home/qor.log" &
            q=$!
            "$bare" "${bareArgs[@]}" >/dev/null 2>&1 &
            b=$!
            "$bare" "${bareArgs[@]}" --ticks >/dev/null 2>&1 &
            t=$!
            pids+=("$q" "$b" "$t")
            sleep "$settle"
            kill -0 "$q" && kill -0 "$b" && kill -0 "$t" || { echo "a program ended early; qor's last lines:" >&2; tail -5 "$home/qor.log" >&2; exit 1; }

            t0=$(date +%s.%N); b0=$(runtime "$b"); k0=$(runtime "$t"); q0=$(runtime "$q")
            bs0=$(switches "$b"); ks0=$(switches "$t"); qs0=$(switches "$q")
            sleep "$seconds"
            t1=$(date +%s.%N); b1=$(runtime "$b"); k1=$(runtime "$t"); q1=$(runtime "$q")
            bs1=$(switches "$b"); ks1=$(switches "$t"); qs1=$(switches "$q")
            kill -TERM "$q" "$b" "$t"; wait "$q" "$b" "$t" 2>/dev/null || true

            span=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
            bp=$(percent $((b1 - b0)) "$span"); kp=$(percent $((k1 - k0)) "$span"); qp=$(percent $((q1 - q0)) "$span")
            label=$([ "$list" = empty ] && echo "empty" || echo "10,000 finished")
            echo "| $round | $label | $window | $bp | $kp | $qp | $(ratio "$bp" "$qp") | $(ratio "$kp" "$qp") | $(rate $((bs1 - bs0)) "$span") | $(rate $((ks1 - ks0)) "$span") | $(rate $((qs1 - qs0)) "$span") |"
        done
    done
done
echo
echo "Machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
