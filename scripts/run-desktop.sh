#!/usr/bin/env bash
# Installs what is missing, builds the recorder and starts it in a 1024x768
# window against the slot-module simulator. Everything it writes stays in
# desktop-data/, which is both its working directory and its platform root.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release -DRAVELSTOCK_TESTS=OFF \
    -DRAVELSTOCK_MODBUS_PREFIX="$modbus"

data="$here/desktop-data"
mkdir -p "$data/dev"
# A backlight for the brightness setting to act on.
backlight="$data/sys/class/backlight/backlight"
if [ ! -e "$backlight/max_brightness" ]; then
    mkdir -p "$backlight"
    echo 255 > "$backlight/max_brightness"
    echo 255 > "$backlight/brightness"
fi
export RAVELSTOCK_ROOT="$data"
# The program's own pictures: arrows, setpoint markers, busy animation, the
# formula keyboard's backspace.
"$here/scripts/install-pictures.sh" "$data" "$data"

# A first run shows the trend of the simulated inputs beside their group
# panel (scripts/desktop-seed: display 1 with name tags and autoscale, two
# groups, the simulated inputs switched on). Settings made later are kept.
for f in "$here"/scripts/desktop-seed/*.txt "$here"/scripts/desktop-seed/protect.dat; do
    [ -e "$data/$(basename "$f")" ] || install -m 600 "$f" "$data/"
done

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# Without a display (a server, CI, ssh) the window goes to a virtual X screen
# of the panel's size; `build/tools/screenshot shot.png` (same DISPLAY) shows it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    n=99
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$data/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    echo "run-desktop: no display; recorder on Xvfb DISPLAY=:$n"
fi

sim="$here/build/tools/slotsim"
if [ -x "$sim" ]; then
    socat -d pty,raw,echo=0,link="$data/dev/bus-recorder" pty,raw,echo=0,link="$data/dev/bus-modules" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$data/dev/bus-modules" ] && break; sleep 0.1; done
    "$sim" --device "$data/dev/bus-modules" --slot 1=4AI --slot 2=8RP --slot 3=6DI6RO --slot 4=4AO \
        --pace --control "$data/slotsim.sock" > "$data/slotsim.log" 2>&1 < /dev/null &
    pids+=($!)
    export RAVELSTOCK_BUS="$data/dev/bus-recorder"
fi

cd "$data"
"$here/build/Ravelstock" "$@"
