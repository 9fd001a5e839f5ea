#!/usr/bin/env bash
# Makes what a technician copies onto a board, from the board's build of
# scripts/cross-build.sh:
#   build-cross/package-<board>/root/    to unpack at / on the board: the program,
#       its pictures, the Open Sans font files and qtbase_ru.qm in its working
#       directory /opt, /opt/backspace.png,
#       and the board's init script in etc/init.d/
#   build-cross/package-<board>/stick/   the stick folder the start-up update
#       copies from: Ravelstock/update/ (the program and pictures, copied into
#       /opt/) and Ravelstock/init/<BOARD>/ (the init script)
#   build-cross/ravelstock-<board>.tar.gz and ravelstock-<board>-stick.tar.gz
# package-board.sh FIREFLY|MYD
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${RAVELSTOCK_CROSS_DIR:-$here/build-cross}"
board="${1:-}"
case "$board" in
FIREFLY | MYD) ;;
*)
    echo "usage: package-board.sh FIREFLY|MYD" >&2
    exit 2
    ;;
esac
name="$(echo "$board" | tr '[:upper:]' '[:lower:]')"
program="$out/$name/Ravelstock"
[ -x "$program" ] || { echo "package-board: no $program; run scripts/cross-build.sh $board" >&2; exit 1; }
init=S90ravelstock

pkg="$out/package-$name"
rm -rf "$pkg"
root="$pkg/root"
# The working directory the init script starts the program in.
workdir="$(sed -n 's/^WORKDIR=//p' "$here/scripts/board/$init.in")"
install -d "$root$workdir" "$root/etc/init.d"
install -m 755 "$program" "$root$workdir/Ravelstock"
"$here/scripts/install-pictures.sh" "$root$workdir" "$root"
# The panel's font and Qt's Russian texts beside the program, where it looks
# for them when the board's system has none (fonts-open-sans, Qt's translations).
fonts=/usr/share/fonts/truetype/open-sans
for face in Regular Bold Semibold Light Italic BoldItalic; do
    [ -f "$fonts/OpenSans-$face.ttf" ] || { echo "package-board: no $fonts/OpenSans-$face.ttf; run scripts/setup.sh" >&2; exit 1; }
    install -m 644 "$fonts/OpenSans-$face.ttf" "$root$workdir/"
done
qm=/usr/share/qt5/translations/qtbase_ru.qm
[ -f "$qm" ] || { echo "package-board: no qtbase_ru.qm; run scripts/setup.sh" >&2; exit 1; }
install -m 644 "$qm" "$root$workdir/"
sed "s/@BOARD@/$board/" "$here/scripts/board/$init.in" >"$root/etc/init.d/$init"
chmod 755 "$root/etc/init.d/$init"

# The stick: the update folder's files land in /opt/ (the working directory,
# where backspace.png belongs too), the init folder's in /etc/init.d/.
stick="$pkg/stick/Ravelstock"
install -d "$stick/update" "$stick/init/$board"
cp -p "$root$workdir"/* "$stick/update/"
[ "$workdir" = /opt ] || cp -p "$root/opt/backspace.png" "$stick/update/"
cp -p "$root/etc/init.d/$init" "$stick/init/$board/"

tar -C "$root" --owner=0 --group=0 -czf "$out/ravelstock-$name.tar.gz" .
tar -C "$pkg/stick" --owner=0 --group=0 -czf "$out/ravelstock-$name-stick.tar.gz" Ravelstock
echo "package-board: $board $out/ravelstock-$name.tar.gz (unpack at /), $out/ravelstock-$name-stick.tar.gz (stick)"
