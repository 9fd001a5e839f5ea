#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every
# test, then the ThreadSanitizer build and its unit and e2e tests. A failure
# of either run fails the script.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
modbus="$("$here/scripts/build-libmodbus.sh")"
"$here/scripts/build.sh" "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELSTOCK_SANITIZE=ON -DRAVELSTOCK_BENCH=ON -DRAVELSTOCK_SHARED_LIBS=ON \
    -DRAVELSTOCK_MODBUS_PREFIX="$modbus"
# Every C++ file as .clang-format gives it.
cmake --build "$here/build-test" --target format_check
# The program for both boards and a start of each under qemu-user
# (RAVELSTOCK_CROSS=0 skips this while iterating).
if [ "${RAVELSTOCK_CROSS:-1}" != 0 ]; then
    "$here/scripts/cross-build.sh"
    "$here/scripts/cross-smoke.sh"
fi
# The sanitizer options and suppressions are the tests' own ENVIRONMENT
# (tests/CMakeLists.txt), so a ctest run by hand gets them as well.
status=0
(cd "$here/build-test" && ctest --output-on-failure -j "${RAVELSTOCK_JOBS:-$(nproc)}" "$@") || status=$?
# The same tree under ThreadSanitizer (its own folder, the same compiler
# cache; no benchmarks): the unit and end-to-end tests, and only what they
# run is built (RAVELSTOCK_TSAN_RUN=0 skips this while iterating).
if [ "${RAVELSTOCK_TSAN_RUN:-1}" != 0 ]; then
    RAVELSTOCK_TARGET="unit_tests e2e_tests" "$here/scripts/build.sh" "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVELSTOCK_TSAN=ON \
        -DRAVELSTOCK_SHARED_LIBS=ON -DRAVELSTOCK_MODBUS_PREFIX="$modbus"
    (cd "$here/build-tsan" && ctest --output-on-failure -j "${RAVELSTOCK_JOBS:-$(nproc)}" -L 'unit|e2e' -E '^tst_screencheck') \
        || status=$?
fi
exit "$status"
