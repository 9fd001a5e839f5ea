#!/usr/bin/env bash
# Builds the recorder program for the boards, with Debian's cross compilers
# against target libraries unpacked into build-cross/sysroot-<arch>:
#   build-cross/firefly/Ravelstock  AArch64 panel computer (FIREFLY profile)
#   build-cross/myd/Ravelstock      32-bit ARM MYD-AM335X (MYD profile)
# cross-build.sh [FIREFLY|MYD ...]   (default: both). Jobs: RAVELSTOCK_JOBS.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${RAVELSTOCK_CROSS_DIR:-$here/build-cross}"
boards=("$@")
[ ${#boards[@]} -gt 0 ] || boards=(FIREFLY MYD)

"$here/scripts/setup.sh" crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static

for board in "${boards[@]}"; do
    case "$board" in
    FIREFLY) triplet=aarch64-linux-gnu arch=arm64 machine="ARM aarch64" ;;
    MYD) triplet=arm-linux-gnueabihf arch=armhf machine="32-bit LSB .* ARM" ;;
    *) echo "cross-build: unknown board $board (FIREFLY or MYD)" >&2; exit 2 ;;
    esac
    sysroot="$out/sysroot-$arch"
    dir="$out/$(echo "$board" | tr '[:upper:]' '[:lower:]')"
    start=$SECONDS
    # The board builds share the compiler cache with every other build: the
    # launcher of CMakeLists.txt hashes paths relative to the source tree (the
    # sysroot and the build folder lie below it), so a second clone or a
    # second board folder compiles only what changed. The counters of this
    # build go to a log of their own, shown at the end.
    statslog="$out/ccache-$arch.log"
    mkdir -p "$out"
    rm -f "$statslog"
    export CCACHE_STATSLOG="$statslog"
    "$here/scripts/cross-sysroot.sh" "$arch" "$sysroot"
    # The same patched libmodbus as the host build, compiled for the board.
    modbus="$("$here/scripts/build-libmodbus.sh" --host "$triplet")"
    "$here/scripts/build.sh" "$dir" \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$triplet.cmake" \
        -DRAVELSTOCK_SYSROOT="$sysroot" \
        -DCMAKE_BUILD_TYPE=Release \
        -DRAVELSTOCK_BOARD="$board" \
        -DRAVELSTOCK_TESTS=OFF -DRAVELSTOCK_TOOLS=OFF -DRAVELSTOCK_BENCH=OFF \
        -DRAVELSTOCK_MODBUS_PREFIX="$modbus"
    kind="$(file -b "$dir/Ravelstock")"
    if ! grep -q "^ELF .*$machine" <<<"$kind"; then
        echo "cross-build: $dir/Ravelstock is not a $board binary: $kind" >&2
        exit 1
    fi
    echo "cross-build: $board $dir/Ravelstock ($((SECONDS - start)) s): $kind"
    if [ -f "$statslog" ] && command -v ccache >/dev/null; then
        CCACHE_STATSLOG="$statslog" ccache --show-log-stats | grep -E 'Hits|Misses' || true
    fi
    unset CCACHE_STATSLOG
done
