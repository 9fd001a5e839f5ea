#!/usr/bin/env bash
# Smoke start of the cross-built recorders under qemu-user. Each one runs
# offscreen in a temporary folder that is both its working directory and its
# platform root, with RAVELSTOCK_BUS unset, so it must find the internal bus at
# the board's own device name under the root (ROOT/dev/ttyS0 on FIREFLY,
# ROOT/dev/ttyO1 on MYD). That name is one end of a socat pseudo-terminal pair
# whose traffic is logged; the slot-module simulator of the host build, when
# there is one, answers on the other end. The bus counts as found when the
# recorder holds that pseudo-terminal open or has sent on it. Both boards'
# sticks carry init scripts for both boards: the one from this board's own
# folder on its own stick must end up in ROOT/etc/init.d/.
#
# The desktop build (build-test/Ravelstock, or RAVELSTOCK_SMOKE_HOST) is
# started the same way first as the reference: each board build must get as
# far with its own bus as the desktop build did (hold it open, send on it, be
# answered), and every build must at least hold its bus open. Without a
# desktop build that is all that is asked.
#
# Each board build is started from its package (scripts/package-board.sh),
# unpacked under the root, in the working directory its init script sets,
# with the desktop settings (scripts/desktop-seed). It fails when a picture
# the program reads is missing from the package or not a picture (the file
# names the program holds), or when the program fails to open one while it
# runs (qemu's system call log).
#
# cross-smoke.sh [FIREFLY|MYD ...]   (default: both; run cross-build.sh first)
# RAVELSTOCK_SMOKE_SECONDS bounds the wait for each step (default 180).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${RAVELSTOCK_CROSS_DIR:-$here/build-cross}"
limit="${RAVELSTOCK_SMOKE_SECONDS:-180}"
host="${RAVELSTOCK_SMOKE_HOST:-$here/build-test/Ravelstock}"
sim="${RAVELSTOCK_SIMULATOR:-$(dirname "$host")/tools/slotsim}"
boards=("$@")
[ ${#boards[@]} -gt 0 ] || boards=(FIREFLY MYD)

pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: polls COMMAND every 0.2 s.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
has_text() { [ -f "$1" ] && grep -qF "$2" "$1"; }
# socat -v marks data that went from the first address (the recorder's end) with ">".
sent_to_bus() { [ -f "$1" ] && grep -q '^> ' "$1"; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# holds_line PID LINK: the process has the pseudo-terminal behind LINK open.
holds_line() {
    local target fd
    target="$(readlink -f "$2")" || return 1
    for fd in /proc/"$1"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$target" ] && return 0
    done
    return 1
}
# How far the recorder got with its bus: 1 holds it open, 2 sent on it,
# 3 the modules answered ("<" is data from the simulator's end).
bus_level() { # PID LINK TRAFFIC-LOG
    if [ -f "$3" ] && grep -q '^< ' "$3"; then echo 3
    elif sent_to_bus "$3"; then echo 2
    elif holds_line "$1" "$2"; then echo 1
    else echo 0
    fi
}
reached() { [ "$(bus_level "$2" "$3" "$4")" -ge "$1" ]; } # LEVEL PID LINK TRAFFIC-LOG
level_text=("left BUS alone" "opened BUS" "opened and sent on BUS" "was answered on BUS")
bus_of() { case "$1" in FIREFLY) echo /dev/ttyS0 ;; MYD) echo /dev/ttyO1 ;; esac; }
stick_of() { case "$1" in FIREFLY) echo /udisk/Ravelstock ;; MYD) echo /media/sda1/Ravelstock ;; esac; }

# The pictures a program reads, as the file names it holds (UTF-16 literals).
pictures_of() { strings -el "$1" | grep -E '^(\./|/opt/)[A-Za-z0-9_]+\.(png|gif)$' | sort -u; }
# picture_faults PROGRAM ROOT WORKDIR: the pictures missing from the tree.
picture_faults() {
    local path file kind
    while read -r path; do
        case "$path" in
        ./*) file="$3/${path#./}" ;;
        *) file="$2$path" ;;
        esac
        kind="$(file -b "$file" 2>/dev/null || true)"
        grep -qE '^(PNG|GIF) image' <<<"$kind" || echo "$path ($kind)"
    done < <(pictures_of "$1")
}

# smoke NAME BOARD BUS-LEVEL PROGRAM|PACKAGE.tar.gz [RUNNER...]: one start
# that must reach BUS-LEVEL (see bus_level; empty for the reference); sets
# $level. A package is unpacked under the root and its program started in the
# working directory of its init script.
level=0
smoke() {
    local name="$1" board="$2" need="$3" program="$4"
    shift 4
    local bus other
    bus="$(bus_of "$board")"
    other="$(bus_of "$([ "$board" = MYD ] && echo FIREFLY || echo MYD)")"
    level=0
    [ -f "$program" ] || { echo "cross-smoke: no $program; run scripts/cross-build.sh" >&2; return 1; }

    local root work packaged="" trace=()
    root="$(mktemp -d "${TMPDIR:-/tmp}/ravelstock-smoke-$name.XXXXXX")"
    work="$root"
    if [[ "$program" == *.tar.gz ]]; then
        packaged=1
        tar -C "$root" -xzf "$program"
        local init
        init="$(ls "$root"/etc/init.d/S*ravelstock)"
        work="$root$(sed -n 's/^WORKDIR=//p' "$init")"
        program="$work/Ravelstock"
        for f in "$here"/scripts/desktop-seed/*.txt; do install -m 600 "$f" "$work/"; done
        trace=(QEMU_STRACE=1)
    fi
    mkdir -p "$root/dev" "$root/run" "$root/etc/init.d"
    chmod 700 "$root/run"
    # Init scripts for both boards on both boards' sticks: only this board's
    # folder on this board's stick may be installed.
    local stick b
    for stick in "$(stick_of FIREFLY)" "$(stick_of MYD)"; do
        for b in FIREFLY MYD; do
            mkdir -p "$root$stick/init/$b"
            echo "$stick $b" >"$root$stick/init/$b/S99smoke"
        done
    done

    socat -d -x -v pty,raw,echo=0,link="$root$bus" pty,raw,echo=0,link="$root/dev/bus-modules" \
        2>"$root/bus-traffic.log" &
    pids+=($!)
    wait_for 10 test -e "$root/dev/bus-modules" || { echo "cross-smoke: socat did not start" >&2; return 1; }
    if [ -x "$sim" ]; then
        "$sim" --device "$root/dev/bus-modules" --slot 1=4AI --slot 2=8RP --slot 3=6DI6RO --slot 4=4AO \
            --pace --frame-log "$root/frames.log" >"$root/slotsim.log" 2>&1 &
    else
        cat "$root/dev/bus-modules" >/dev/null &
    fi
    pids+=($!)

    local start=$SECONDS
    (
        cd "$work"
        exec env -u RAVELSTOCK_BUS -u RAVELSTOCK_RS485 -u DISPLAY -u WAYLAND_DISPLAY \
            RAVELSTOCK_ROOT="$root" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$root/run" \
            "${trace[@]}" "$@" "$program"
    ) >"$root/stdout.log" 2>"$root/stderr.log" &
    local recorder=$!
    pids+=($recorder)

    local failed="" text
    for text in "Программа запущена" "Инициализация завершена"; do
        if ! wait_for "$limit" has_text "$work/Log.txt" "$text"; then
            failed="no \"$text\" in Log.txt"
            break
        fi
    done
    local up=$((SECONDS - start))
    if [ -z "$failed" ]; then
        # The reference only shows whether the bus is in use yet: give it a few seconds.
        if [ -z "$need" ]; then
            wait_for 10 reached 3 "$recorder" "$root$bus" "$root/bus-traffic.log" ||
                wait_for "$limit" reached 1 "$recorder" "$root$bus" "$root/bus-traffic.log" ||
                failed="it did not open $bus under the platform root"
        elif ! wait_for "$limit" reached "$need" "$recorder" "$root$bus" "$root/bus-traffic.log"; then
            failed="it ${level_text[$(bus_level "$recorder" "$root$bus" "$root/bus-traffic.log")]/BUS/$bus} under the platform root, the desktop build ${level_text[$need]/BUS/its bus}"
        fi
        level="$(bus_level "$recorder" "$root$bus" "$root/bus-traffic.log")"
    fi
    local want_init got_init
    want_init="$(stick_of "$board") $board"
    got_init="$(cat "$root/etc/init.d/S99smoke" 2>/dev/null || echo none)"
    if [ "$got_init" != "$want_init" ]; then
        failed="${failed:+$failed; }installed init script \"$got_init\", not \"$want_init\""
    fi
    if [ -e "$root$other" ]; then
        failed="${failed:+$failed; }the other board's bus $other was created"
    fi
    if [ -n "$packaged" ]; then
        local missing opened
        missing="$(picture_faults "$program" "$root" "$work" | paste -sd, -)"
        [ -z "$missing" ] || failed="${failed:+$failed; }pictures missing from the package: $missing"
        [ -n "$(pictures_of "$program")" ] || failed="${failed:+$failed; }no picture names found in $program"
        # qemu logs each system call with its result.
        opened="$(grep -aE '"[^"]*\.(png|gif)"' "$root/stderr.log" | grep -E 'errno=' | head -n 3 | paste -sd, -)"
        [ -z "$opened" ] || failed="${failed:+$failed; }a picture could not be opened: $opened"
    fi
    if gone "$recorder"; then
        failed="${failed:+$failed; }the recorder ended by itself"
    else
        # Let it run a little longer, then stop it as init does.
        sleep 3
        kill -TERM "$recorder" 2>/dev/null || true
        if ! wait_for 30 gone "$recorder"; then
            failed="${failed:+$failed; }no exit within 30 s of SIGTERM"
            kill -KILL "$recorder" 2>/dev/null || true
        fi
    fi
    local code=0
    wait "$recorder" || code=$?
    # The recorder quits its event loop on SIGTERM and ends its threads.
    if [ "$code" -ne 0 ]; then
        failed="${failed:+$failed; }exit status $code after SIGTERM"
    fi
    local unclean='QThread: Destroyed while thread is still running|Timers cannot be stopped from another thread|ERROR: AddressSanitizer|runtime error:'
    if grep -aqE "$unclean" "$root/stderr.log"; then
        failed="${failed:+$failed; }$(grep -a -m1 -E "$unclean" "$root/stderr.log")"
    fi
    if grep -aq 'uncaught target signal \([^1]\|1[^5]\)' "$root/stderr.log"; then
        failed="${failed:+$failed; }$(grep -a -m1 'uncaught target signal' "$root/stderr.log")"
    fi
    cleanup

    if [ -n "$failed" ]; then
        echo "cross-smoke: $name FAILED ($root): $failed" >&2
        for f in "$work/Log.txt" "$root/stderr.log" "$root/bus-traffic.log" "$root/slotsim.log" "$root/frames.log"; do
            [ -f "$f" ] && { echo "--- $(basename "$f") (tail)" >&2; grep -av '^[0-9]* [a-z_0-9]*(' "$f" | tail -n 30 >&2; }
        done
        return 1
    fi
    echo "cross-smoke: $name passed: logged start and initialisation in ${up} s, installed init/$board," \
        "${level_text[$level]/BUS/$bus}, exit $code${packaged:+, started from its package with its pictures}"
    [ -n "${RAVELSTOCK_SMOKE_KEEP:-}" ] || rm -rf "$root"
}

need=1
status=0
if [ -x "$host" ]; then
    host_board="$(sed -n 's/^RAVELSTOCK_BOARD:STRING=//p' "$(dirname "$host")/CMakeCache.txt" 2>/dev/null)"
    # Leaks at exit are the tests' business; here only the start and the bus count.
    smoke desktop "${host_board:-FIREFLY}" "" "$host" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" || status=1
    [ "$level" -le 1 ] || need=$level
fi

for board in "${boards[@]}"; do
    case "$board" in
    FIREFLY) qemu=qemu-aarch64-static triplet=aarch64-linux-gnu arch=arm64 ;;
    MYD) qemu=qemu-arm-static triplet=arm-linux-gnueabihf arch=armhf ;;
    *) echo "cross-smoke: unknown board $board" >&2; status=1; continue ;;
    esac
    sysroot="$out/sysroot-$arch"
    name="$(echo "$board" | tr '[:upper:]' '[:lower:]')"
    if ! "$here/scripts/package-board.sh" "$board"; then
        status=1
        continue
    fi
    smoke "$board" "$board" "$need" "$out/ravelstock-$name.tar.gz" \
        QT_PLUGIN_PATH="$sysroot/usr/lib/$triplet/qt5/plugins" \
        LD_LIBRARY_PATH="$sysroot/lib/$triplet:$sysroot/usr/lib/$triplet" \
        QEMU_LD_PREFIX="$sysroot" "$qemu" || status=1
done
exit $status
