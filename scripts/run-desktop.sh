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
export RAVELSTOCK_ROOT="$data"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

sim="$here/build/tools/slotsim"
if [ -x "$sim" ]; then
    socat -d pty,raw,echo=0,link="$data/dev/bus-recorder" pty,raw,echo=0,link="$data/dev/bus-modules" &
    pids+=($!)
    for _ in $(seq 50); do [ -e "$data/dev/bus-modules" ] && break; sleep 0.1; done
    "$sim" --device "$data/dev/bus-modules" --slot 1=4AI --slot 2=8RP --slot 3=6DI6RO --slot 4=4AO \
        --pace > "$data/slotsim.log" 2>&1 &
    pids+=($!)
    export RAVELSTOCK_BUS="$data/dev/bus-recorder"
fi

cd "$data"
"$here/build/Ravelstock" "$@"
