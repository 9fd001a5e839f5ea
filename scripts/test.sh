#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
"$here/scripts/build.sh" "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELSTOCK_SANITIZE=ON -DRAVELSTOCK_BENCH=ON -DRAVELSTOCK_SHARED_LIBS=ON \
    -DRAVELSTOCK_MODBUS_PREFIX="$modbus"
# The program for both boards and a start of each under qemu-user
# (RAVELSTOCK_CROSS=0 skips this while iterating).
if [ "${RAVELSTOCK_CROSS:-1}" != 0 ]; then
    "$here/scripts/cross-build.sh"
    "$here/scripts/cross-smoke.sh"
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$here/build-test"
ctest --output-on-failure -j "${RAVELSTOCK_JOBS:-$(nproc)}" "$@"
