#!/usr/bin/env bash
# Builds the recorder with its screen tool and renders every screen twice, at
# the panel's 1024 x 768, from a fixed data folder seeded from
# scripts/desktop-seed with the slot-module simulator: OUTDIR/offscreen/
# through Qt's offscreen platform and OUTDIR/x/ through a private X server
# (Xvfb), each as PNG files named after the screen with findings.txt listing
# what the screen rules found. OUTDIR defaults to screens/.
#     screens.sh [OUTDIR [NAME...]]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/screens}"
[ $# -gt 0 ] && shift
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
cmake -S "$here" -B "$here/build" -DRAVELSTOCK_MODBUS_PREFIX="$modbus" >/dev/null
cmake --build "$here/build" -j "${RAVELSTOCK_JOBS:-$(nproc)}" --target screens
status=0
rm -rf "$out/offscreen/data" "$out/x/data"
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$here/build/tools/screens" "$out/offscreen" "$@" || status=1
LC_ALL=C.UTF-8 "$here/tests/support/with-xvfb.sh" "$here/build/tools/screens" "$out/x" "$@" || status=1
exit $status
