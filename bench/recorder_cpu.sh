#!/usr/bin/env bash
# CPU of the whole recorder against six simulated slot modules, sampled from
# /proc: the process's utime+stime, and per thread from /proc/<pid>/task/*/stat.
#
#   bench/recorder_cpu.sh [BUILD_DIR]        (default build-bench; a Release build)
#
# BENCH_VIEW chooses what the screen shows: "default" (the seeded screen: the
# trend beside the group panel), "menu" (the same with the service menu open,
# its button pressed through XTEST halfway through the warm-up, as the
# operator does) or "group" (the group panel alone: "Display" 0 in the seeded
# system options). A picture of the screen at the end of the warm-up is kept
# as view.png in the data folder.
# BENCH_SECONDS (600) the measured run, BENCH_WARMUP (60) the seconds before it
# (splash, module detection, first archive hour), BENCH_PERF=N a perf profile of
# the running recorder over N seconds after the run (flat, by symbol).
# BENCH_CALLGRIND=1 runs the recorder under callgrind instead and reports
# the instructions it executes per second over the run, whole process and per
# thread: a figure that does not depend on the machine's load as long as the
# recorder keeps up (the archive records written per second are printed beside
# it: 2 when it does). Without
# DISPLAY the recorder goes to a fresh Xvfb screen of the panel's size. The
# threads are named by their Qt object names and, when gdb is there, by the
# project function at the bottom of their stack. Everything is written to a
# temporary data folder, removed at the end (BENCH_KEEP=1 keeps it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build-bench}" && pwd)"
seconds="${BENCH_SECONDS:-600}"
warmup="${BENCH_WARMUP:-60}"
perf_seconds="${BENCH_PERF:-0}"
view="${BENCH_VIEW:-default}"
case "$view" in
default | menu | group) ;;
*) echo "recorder_cpu: BENCH_VIEW is default, menu or group, not '$view'" >&2; exit 2 ;;
esac
for f in "$build/Ravelstock" "$build/tools/slotsim"; do
    [ -x "$f" ] || { echo "recorder_cpu: $f missing (build Ravelstock and slotsim)" >&2; exit 2; }
done

data="$(mktemp -d /tmp/recorder_cpu-XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ "${BENCH_KEEP:-0}" = 1 ] || rm -rf "$data"
}
trap cleanup EXIT

mkdir -p "$data/dev" "$data/sys/class/backlight/backlight"
echo 255 > "$data/sys/class/backlight/backlight/max_brightness"
echo 255 > "$data/sys/class/backlight/backlight/brightness"
install -m 600 "$here"/scripts/desktop-seed/*.txt "$data/"
if [ "$view" = group ]; then
    sed -i -E 's/"Display":[0-9]+/"Display":0/' "$data/systemoptions.txt"
    grep -q '"Display":0' "$data/systemoptions.txt" || { echo "recorder_cpu: no Display in the seed" >&2; exit 2; }
fi
export RAVELSTOCK_ROOT="$data"

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    # Xvfb takes a free display itself and writes its number, so that runs
    # started at once do not share one.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$data/xvfb.display" > "$data/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$data/xvfb.display" ] && break; sleep 0.1; done
    n="$(head -1 "$data/xvfb.display")"
    [ -n "$n" ] || { echo "recorder_cpu: Xvfb did not start" >&2; cat "$data/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$n"
fi

socat pty,raw,echo=0,link="$data/dev/bus-recorder" pty,raw,echo=0,link="$data/dev/bus-modules" &
pids+=($!)
for _ in $(seq 50); do [ -e "$data/dev/bus-modules" ] && break; sleep 0.1; done
# Six modules: 12 analog inputs, 8 relays, 6 discrete inputs with 6 relays, 4 outputs.
"$build/tools/slotsim" --device "$data/dev/bus-modules" --slot 1=4AI --slot 2=8RP \
    --slot 3=6DI6RO --slot 4=4AO --slot 5=4AI --slot 6=4AI --pace \
    --control "$data/slotsim.sock" > "$data/slotsim.log" 2>&1 < /dev/null &
pids+=($!)
export RAVELSTOCK_BUS="$data/dev/bus-recorder"

callgrind="${BENCH_CALLGRIND:-0}"
if [ "$callgrind" = 1 ]; then
    command -v valgrind > /dev/null || { echo "recorder_cpu: valgrind missing" >&2; exit 2; }
    # Instrumented from the end of the warm-up only; one file per thread.
    (cd "$data" && exec valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes \
        --callgrind-out-file="$data/cg.out" "$build/Ravelstock" > "$data/recorder.log" 2>&1 < /dev/null) &
else
    (cd "$data" && exec "$build/Ravelstock" > "$data/recorder.log" 2>&1 < /dev/null) &
fi
pid=$!
pids+=($pid)

hz="$(getconf CLK_TCK)"
# utime+stime in ticks of the process, or of each thread: "tid name ticks".
process_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
thread_ticks() {
    for s in /proc/"$pid"/task/*/stat; do
        line="$(cat "$s" 2>/dev/null)" || continue
        tid="${line%% (*}"
        name="${line#*(}"
        name="${name%)*}"
        rest="${line##*) }"
        echo "$tid ${name// /_} $(echo "$rest" | awk '{ print $12 + $13 }')"
    done
}

echo "recorder_cpu: $build/Ravelstock pid $pid on DISPLAY=${DISPLAY:-offscreen}, view $view, data $data"
if [ "$view" = menu ]; then
    [ -n "${DISPLAY:-}" ] || { echo "recorder_cpu: BENCH_VIEW=menu needs an X screen" >&2; exit 2; }
    sleep $((warmup / 2))
    # The footer's last button, "МЕНЮ", of the 1024 x 768 window at the
    # screen's top left corner: a press and a release 50 ms later.
    python3 - 896 728 <<'PY' || { echo "recorder_cpu: cannot press the menu button (XTEST)" >&2; exit 1; }
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
if not d.value:
    sys.exit(1)
xtst.XTestFakeMotionEvent(d, -1, int(sys.argv[1]), int(sys.argv[2]), 0)
xtst.XTestFakeButtonEvent(d, 1, 1, 0)
xtst.XTestFakeButtonEvent(d, 1, 0, 50)
x11.XFlush(d)
x11.XCloseDisplay(d)
PY
    sleep $((warmup - warmup / 2))
else
    sleep "$warmup"
fi
if [ -n "${DISPLAY:-}" ] && [ -x "$build/tools/screenshot" ]; then
    "$build/tools/screenshot" "$data/view.png" 2> /dev/null || echo "recorder_cpu: no picture of the screen" >&2
fi
kill -0 "$pid" 2>/dev/null || { echo "recorder_cpu: the recorder ended" >&2; tail "$data/recorder.log" >&2; exit 1; }

# Archive records written so far (8 bytes of head and a block each).
archive_records() {
    python3 - "$data/archive" <<'PY'
import os, struct, sys
n = 0
for folder, _, files in os.walk(sys.argv[1]):
    for f in files:
        if not f.endswith(".dat") or "-" not in f:
            continue
        b = open(os.path.join(folder, f), "rb").read()
        p = 0
        while p + 8 <= len(b):
            ln = struct.unpack(">I", b[p + 4:p + 8])[0]
            p += 8 + (0 if ln == 0xFFFFFFFF else ln)
            n += 1
print(n)
PY
}

if [ "$callgrind" = 1 ]; then
    callgrind_control -i on "$pid" > /dev/null
    sleep 5
    callgrind_control -z "$pid" > /dev/null
    start_ns=$(date +%s%N)
    start_records=$(archive_records)
    sleep "$seconds"
    end_ns=$(date +%s%N)
    end_records=$(archive_records)
    callgrind_control -d "$pid" > /dev/null
    kill -0 "$pid" 2>/dev/null || { echo "recorder_cpu: the recorder ended during the run" >&2; exit 1; }
    # The dump's files: one per thread, "totals:" its instructions; the thread
    # named by the run function found in it (thread 1: GUI).
    for f in "$data"/cg.out.*-*; do
        [ -e "$f" ] || continue
        n="${f##*-}"
        ir=$(awk '/^(totals|summary):/ { print $2; exit }' "$f")
        label=$(grep -o -m1 -E '^fn=\([0-9]+\) [A-Za-z_:]+::run\(' "$f" | sed -E 's/^fn=\([0-9]+\) //; s/\($//' || true)
        [ "$n" = 01 ] && label=GUI
        echo "$n ${label:--} ${ir:-0}"
    done > "$data/cg.threads"
    awk -v ns=$((end_ns - start_ns)) -v r=$((end_records - start_records)) '
        { total += $3 }
        END { printf "whole recorder under callgrind over %.0f s: %.1f million instructions per second (archive records %.2f per second); per thread:\n",
                  ns / 1e9, total / (ns / 1e9) / 1e6, r / (ns / 1e9) }' "$data/cg.threads"
    awk -v ns=$((end_ns - start_ns)) '{ printf "  thread %-3s %-34s %9.2f million per second\n", $1, $2, $3 / (ns / 1e9) / 1e6 }' \
        "$data/cg.threads" | sort -k4 -g -r
    exit 0
fi

start_ns=$(date +%s%N)
start_ticks=$(process_ticks)
thread_ticks > "$data/threads.start"
minute_ticks=$start_ticks
minute_ns=$start_ns
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
    step=$((seconds - elapsed < 60 ? seconds - elapsed : 60))
    sleep "$step"
    elapsed=$((elapsed + step))
    now_ns=$(date +%s%N)
    now_ticks=$(process_ticks)
    awk -v t="$elapsed" -v d=$((now_ticks - minute_ticks)) -v ns=$((now_ns - minute_ns)) -v hz="$hz" \
        'BEGIN { printf "  %4d s: %.2f %% of a core\n", t, 100 * d / hz / (ns / 1e9) }'
    minute_ticks=$now_ticks
    minute_ns=$now_ns
done
end_ns=$(date +%s%N)
end_ticks=$(process_ticks)
thread_ticks > "$data/threads.end"

# Thread labels: the Qt object name is the thread's name; beside it the project
# function at the bottom of the stack (the main thread has none: "-").
: > "$data/labels"
if command -v gdb > /dev/null; then
    gdb -p "$pid" -batch -ex 'set pagination off' -ex 'thread apply all bt' 2> /dev/null \
        | awk -v pid="$pid" '/^Thread [0-9]+ \(Thread .* \(LWP [0-9]+\)/ {
                   if (lwp != "") print lwp, label
                   match($0, /LWP [0-9]+/); lwp = substr($0, RSTART + 4, RLENGTH - 4); label = "-"
               }
               /^#[0-9]+ / && lwp != "" && lwp != pid {
                   for (i = 1; i <= NF; ++i)
                       if ($i ~ /^[A-Za-z_]+::[A-Za-z_~]+$/ && $i !~ /^(Q|std::|__)/ && $i !~ /::qt_/ && $(i+1) ~ /^\(/) {
                           label = $i # the outermost one stays: the run function
                       }
               }
               END { if (lwp != "") print lwp, label }' > "$data/labels" || true
fi

awk -v hz="$hz" -v ns=$((end_ns - start_ns)) -v total=$((end_ticks - start_ticks)) \
    'BEGIN { printf "whole recorder over %.0f s: %.2f %% of a core; per thread:\n", ns / 1e9, 100 * total / hz / (ns / 1e9) }'
awk -v hz="$hz" -v ns=$((end_ns - start_ns)) '
    FILENAME == ARGV[1] { start[$1] = $3; next }
    FILENAME == ARGV[2] { label[$1] = $2; next }
    {
        d = $3 - ($1 in start ? start[$1] : 0)
        printf "  %-8s %-18s %-34s %7.3f %% of a core\n", $1, $2, ($1 in label ? label[$1] : "-"),
            100 * d / hz / (ns / 1e9)
    }' "$data/threads.start" "$data/labels" "$data/threads.end" | sort -k4 -g -r

if [ "$perf_seconds" -gt 0 ] && command -v perf > /dev/null; then
    perf record -F 999 -g -o "$data/perf.data" -p "$pid" -- sleep "$perf_seconds" > /dev/null 2>&1 || true
    echo "perf, $perf_seconds s, self time by symbol:"
    perf report -i "$data/perf.data" --no-children --sort comm,dso,symbol --stdio 2> /dev/null \
        | grep -v '^#' | grep '%' | head -40 || true
fi
kill -0 "$pid" 2>/dev/null || { echo "recorder_cpu: the recorder ended during the run" >&2; exit 1; }
