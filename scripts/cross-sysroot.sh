#!/usr/bin/env bash
# Lays out the target libraries and headers of one Debian architecture in a
# folder: cross-sysroot.sh <arm64|armhf> <folder>. The packages are fetched with
# apt-get download and unpacked with dpkg-deb -x, so nothing is installed on the
# host and the host's own -dev packages are never touched. apt's resolver picks
# the dependency closure against an empty package status of that architecture.
set -euo pipefail
arch="$1"
dir="$(mkdir -p "$2" && cd "$2" && pwd)"

# What the recorder links against on the board.
TARGET_PACKAGES=(
    qtbase5-dev libqt5serialport5-dev qtscript5-dev libqcustomplot-dev libssl-dev zlib1g-dev
    libc6-dev libstdc++-12-dev
)
# Pulled in by the -dev packages but needed neither to link nor to start the
# program offscreen: tools of the target, Qt 6, GPU drivers, the sanitizer runtimes.
SKIP='^(libllvm[0-9]*|libz3-[0-9]*|libgl1-mesa-dri|perl.*|libperl.*|python3.*|libpython3.*|libqt6.*|qt6-.*|qmake6.*|libqcustomplot2\.1-qt6|qtbase5-dev-tools|qt5-qmake-bin|qtchooser|dpkg|tar|lib(a|t|hwa|l|ub)san[0-9]*|shared-mime-info|sysvinit-utils)$'

stamp="$dir/.packages"
want="$(printf '%s\n' "$arch" "${TARGET_PACKAGES[@]}" "$SKIP")"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    exit 0
fi

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${SUDO[@]}" dpkg --add-architecture "$arch"
    "${SUDO[@]}" apt-get update -q
fi

work="$dir.download"
rm -rf "$work" "$dir"
mkdir -p "$work/cache/archives/partial" "$dir"
: > "$work/status"
resolve() {
    apt-get -q -y --no-remove --print-uris \
        -o Dir::State::status="$work/status" -o Dir::Cache="$work/cache" \
        -o Dir::State::extended_states="$work/extended_states" \
        -o APT::Architecture="$arch" -o APT::Architectures::="$arch" \
        -o APT::Install-Recommends=false -o Debug::NoLocking=1 \
        install "${TARGET_PACKAGES[@]}"
}
if ! resolve > "$work/uris"; then
    "${SUDO[@]}" apt-get update -q
    resolve > "$work/uris"
fi

# "'URI' name_version_arch.deb size hash": name and version come from the file name.
mapfile -t pkgs < <(awk -v skip="$SKIP" '/^'\''/ {
        split($2, f, "_"); gsub("%3a", ":", f[2]);
        if (f[1] !~ skip) print f[1] ":" f[3] "=" f[2] }' "$work/uris" | sed 's/\.deb=/=/; s/:all\.deb=/=/')
(cd "$work" && apt-get download -q -o APT::Sandbox::User=root "${pkgs[@]}" > download.log)
for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$dir"
done

# Absolute symlinks (libfoo.so -> /lib/...) must point inside the sysroot.
find "$dir" -type l -lname '/*' | while read -r link; do
    ln -sfn "$dir$(readlink "$link")" "$link"
done
# Qt's CMake files expect moc, uic and rcc beside the target libraries; the
# host's tools generate the same code for every architecture.
mkdir -p "$dir/usr/lib/qt5/bin"
for tool in moc uic rcc qdbuscpp2xml qdbusxml2cpp; do
    ln -sfn "/usr/lib/qt5/bin/$tool" "$dir/usr/lib/qt5/bin/$tool"
done
triplet="$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
mkdir -p "$dir/usr/lib/$triplet/qt5/bin"
ln -sfn "$(readlink -f "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt5/bin/qmake")" \
    "$dir/usr/lib/$triplet/qt5/bin/qmake"
rm -rf "$work"
printf '%s\n' "$want" > "$stamp"
echo "cross-sysroot: $arch ready in $dir (${#pkgs[@]} packages)"
