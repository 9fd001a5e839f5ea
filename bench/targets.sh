#!/usr/bin/env bash
# Every figure of the targets table, one after the other in one run, for a
# quiet machine (nothing else running; the load average is printed before
# and after each step). Logs and a summary go to OUT_DIR.
#
#   bench/targets.sh [BUILD_DIR [OUT_DIR]]   (default build-bench, /tmp/ravelstock-targets)
#
# BUILD_DIR is a Release build with -DRAVELSTOCK_BENCH=ON and the libmodbus
# prefix (see README.md), with Ravelstock, slotsim and the bench_ programs
# built. BENCH_CPU_SECONDS (300) is the measured run of each recorder view.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build-bench}" && pwd)"
out="${2:-/tmp/ravelstock-targets}"
cpu_seconds="${BENCH_CPU_SECONDS:-300}"
mkdir -p "$out"
summary="$out/summary.txt"
: > "$summary"

note() { echo "$*" | tee -a "$summary"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
step() {
    local name="$1"; shift
    note "== $name (load before: $(load))"
    "$@" > "$out/$name.log" 2>&1
    local rc=$?
    note "   exit $rc, load after: $(load)"
    return 0
}

note "targets of $(git -C "$here" rev-parse --short HEAD) on $(nproc) cores, $(date -u +%FT%TZ)"

step bus env BENCH_ROUNDS=7 "$build/bench/bench_worker" "exchangesAgainstWireLimit:DataChan"
grep -h "median of 7" "$out/bus.log" | sed 's/^.*) //' | tee -a "$summary"

step startup env BENCH_RUNS=5 python3 "$here/bench/startup_first_value.py" "$build"
grep -h "median" "$out/startup.log" | tee -a "$summary"

for view in default menu group; do
    step "cpu-$view" env BENCH_VIEW="$view" BENCH_WARMUP=60 BENCH_SECONDS="$cpu_seconds" \
        "$here/bench/recorder_cpu.sh" "$build"
    sed -n '/^whole recorder over/,+6p' "$out/cpu-$view.log" | tee -a "$summary"
done

step instructions env BENCH_CALLGRIND=1 BENCH_WARMUP=90 BENCH_SECONDS=60 \
    "$here/bench/recorder_cpu.sh" "$build"
sed -n '/^whole recorder under callgrind/,+6p' "$out/instructions.log" | tee -a "$summary"

step ftp "$build/bench/bench_ftp"
grep -h "s_server\|GUI thread" "$out/ftp.log" | sed 's/^.*download100MB() //' | tee -a "$summary"

step archiveview env QT_QPA_PLATFORM=offscreen "$build/bench/bench_archiveview"
grep -h "ratio" "$out/archiveview.log" | tee -a "$summary"

step slave "$build/bench/bench_extmodbus" tcp idleCpu
grep -h "requests/s\|idle" "$out/slave.log" | sed 's/^.*) //' | tee -a "$summary"

note "logs in $out"
