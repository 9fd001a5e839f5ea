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
# The sanitizer options and suppressions are the tests' own ENVIRONMENT
# (tests/CMakeLists.txt), so a ctest run by hand gets them as well.
cd "$here/build-test"
ctest --output-on-failure -j "${RAVELSTOCK_JOBS:-$(nproc)}" "$@"
