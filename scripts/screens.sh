#!/usr/bin/env bash
# Builds the recorder with its screen tool and renders every screen into
# OUTDIR (default screens/) as PNG files named after the screen, at the
# panel's 1024 x 768, from a fixed data folder (OUTDIR/data, seeded from
# scripts/desktop-seed) with the slot-module simulator. OUTDIR/findings.txt
# lists what the screen rules found. Offscreen; QT_QPA_PLATFORM=xcb with a
# DISPLAY (Xvfb) renders through X instead.
#     screens.sh [OUTDIR [NAME...]]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/screens}"
[ $# -gt 0 ] && shift
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
cmake -S "$here" -B "$here/build" -DRAVELSTOCK_MODBUS_PREFIX="$modbus" >/dev/null
cmake --build "$here/build" -j "${RAVELSTOCK_JOBS:-$(nproc)}" --target screens
rm -rf "$out/data"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" LC_ALL=C.UTF-8 "$here/build/tools/screens" "$out" "$@"
