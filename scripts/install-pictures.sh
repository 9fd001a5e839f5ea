#!/usr/bin/env bash
# Installs the pictures the recorder reads at run time:
#     install-pictures.sh WORKDIR [ROOT]
# Images/workdir/* (arrows, setpoint markers, busy animation) go into the
# working directory WORKDIR, Images/opt/backspace.png into ROOT/opt/ (ROOT
# empty or "/" on the board). The pictures are drawn by tools/drawpictures.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
    echo "usage: install-pictures.sh WORKDIR [ROOT]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
workdir="$1"
root="${2:-}"
root="${root%/}"
install -d "$workdir" "$root/opt"
install -m 644 "$here"/Images/workdir/* "$workdir/"
install -m 644 "$here/Images/opt/backspace.png" "$root/opt/backspace.png"
