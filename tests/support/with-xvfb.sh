#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb, the panel's 1024 x 768, no TCP)
# through Qt's xcb platform, as a desktop run on X draws. The server picks a
# free display itself, so parallel runs do not collide.
#     with-xvfb.sh COMMAND [ARG...]
set -euo pipefail
dir="$(mktemp -d)"
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -dpi 100 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
server=$!
# The server writes its display number once it accepts clients.
display=
read -r -t 30 display <"$dir/display" || true
if [ -z "$display" ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
unset XAUTHORITY
# libxkbcommon reads its keymap names with strndup past their end, within
# its buffer: the sanitizer's strict check would stop every X client. The X
# client libraries the platform plugin loads are gone at exit, so what they
# keep cannot be named by a suppression: the leak check is left to the
# offscreen run of the same test.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0:detect_leaks=0"
fi
"$@"
