#!/usr/bin/env bash
# Configures and builds one build folder: build.sh <folder> [cmake options...]
# (RAVELSTOCK_TARGET="<target>..." builds only those targets, e.g. unit_tests)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
cmake -S "$here" -B "$dir" "$@"
cmake --build "$dir" -j "${RAVELSTOCK_JOBS:-$(nproc)}" ${RAVELSTOCK_TARGET:+--target $RAVELSTOCK_TARGET}
