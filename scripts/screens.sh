#!/usr/bin/env bash
# Builds the recorder with its screen tool and renders every screen twice, at
# the panel's 1024 x 768, from a fixed data folder seeded from
# scripts/desktop-seed with the slot-module simulator: OUTDIR/offscreen/
# through Qt's offscreen platform and OUTDIR/x/ through a private X server
# (Xvfb), each as PNG files named after the screen with findings.txt listing
# what the screen rules found. OUTDIR defaults to screens/. With --twice each
# platform renders a second time into OUTDIR/<platform>-again/, and the two
# runs' pictures without clocks and live values (<platform>/steady/) must be
# alike: the screens that differ are listed in
# OUTDIR/<platform>-again/differences.txt and fail the script.
#     screens.sh [--twice] [OUTDIR [NAME...]]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
twice=0
if [ "${1:-}" = "--twice" ]; then twice=1; shift; fi
out="${1:-$here/screens}"
[ $# -gt 0 ] && shift
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
cmake -S "$here" -B "$here/build" -DRAVELSTOCK_MODBUS_PREFIX="$modbus" >/dev/null
cmake --build "$here/build" -j "${RAVELSTOCK_JOBS:-$(nproc)}" --target screens
# A sanitizer build of the tool leaks what the tests' own list of known
# leaks names: the same list here, so that only the screens decide.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/support/lsan.supp:print_suppressions=0}"
status=0
runs="offscreen x"
[ $twice = 1 ] && runs="offscreen x offscreen-again x-again"
for run in $runs; do
    rm -rf "$out/$run"
    if [ "${run%-again}" = offscreen ]; then
        QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$here/build/tools/screens" "$out/$run" "$@" || status=1
    else
        LC_ALL=C.UTF-8 "$here/tests/support/with-xvfb.sh" "$here/build/tools/screens" "$out/$run" "$@" || status=1
    fi
done
if [ $twice = 1 ]; then
    for platform in offscreen x; do
        "$here/build/tools/screens" --compare "$out/$platform" \
            "$out/$platform-again" >"$out/$platform-again/differences.txt" || status=1
        tail -n 1 "$out/$platform-again/differences.txt"
    done
fi
exit $status
