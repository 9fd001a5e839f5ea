#!/usr/bin/env bash
# Fails, listing them, when a C++ file of the tree differs from .clang-format.
# format-check.sh [--fix] [source root]
set -euo pipefail
fix=0
if [ "${1:-}" = --fix ]; then
    fix=1
    shift
fi
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"
command -v clang-format >/dev/null || { echo "format-check: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "$fix" = 1 ]; then
    clang-format --style=file -i "${files[@]}"
    exit 0
fi
differ=()
for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
    printf 'format-check: differs from .clang-format: %s\n' "${differ[@]}" >&2
    echo "format-check: ${#differ[@]} of ${#files[@]} files; tools/format-check.sh --fix formats them" >&2
    exit 1
fi
echo "format-check: ${#files[@]} files as .clang-format gives"
