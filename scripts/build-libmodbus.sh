#!/usr/bin/env bash
# Builds the project's patched libmodbus as a static library and prints its
# install prefix on stdout (everything else goes to stderr).
#
#   build-libmodbus.sh [--host TRIPLE] [--cc COMPILER] [--prefix DIR]
#
# The source is Debian's own libmodbus source package, fetched with apt-get
# through a private source list derived from this machine's apt sources (the
# system's apt state is left alone). patches/*.patch is applied and the
# recorder's frame check (Drivers/rtuFrameCheck.c, with the CRC of
# LookupTable/crc16.c) is compiled into the
# archive. The result is cached under build-deps/, keyed by the Debian version,
# the target and the hash of the patches and the frame check, so repeated runs
# fetch and build nothing. --host cross-compiles with TRIPLE-gcc.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
deps="${RAVELSTOCK_DEPS:-$here/build-deps}"

host=""
cc=""
prefix=""
while [ $# -gt 0 ]; do
    case "$1" in
    --host) host="$2"; shift 2 ;;
    --cc) cc="$2"; shift 2 ;;
    --prefix) prefix="$2"; shift 2 ;;
    *) echo "build-libmodbus: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ -z "$cc" ]; then
    if [ -n "$host" ]; then cc="$host-gcc"; else cc="${CC:-cc}"; fi
fi
command -v "$cc" >/dev/null || { echo "build-libmodbus: no compiler $cc" >&2; exit 1; }
target="$("$cc" -dumpmachine)"
ar="${AR:-$(command -v "$target-ar" || command -v ar)}"

log() { echo "build-libmodbus: $*" >&2; }

# Private apt configuration: deb-src twins of the machine's own deb entries.
aptdir="$deps/apt"
apt_opts=(
    -o "Dir::Etc::SourceList=$aptdir/sources.list"
    -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
    -o "Dir::State::Lists=$aptdir/lists"
    -o "Dir::Cache=$aptdir/cache"
    -o "Debug::NoLocking=1"
)

write_sources() {
    mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
    local list="$aptdir/sources.list.new" parts="$aptdir/sources.list.d/derived.sources.new"
    : >"$list"
    : >"$parts"
    # One-line format: "deb [options] uri suite components" -> "deb-src ...".
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$list"
    done
    # deb822 format: every enabled stanza of type deb, retyped deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
            {
                out = ""; deb = 0; on = 1
                for (i = 1; i <= NF; i++) {
                    l = $i
                    if (l ~ /^[ \t]*#/) continue
                    if (l ~ /^Enabled:[ \t]*[Nn]o/) on = 0
                    if (l ~ /^Types:/) {
                        if (l ~ /[ \t]deb([ \t]|$)/) deb = 1
                        l = "Types: deb-src"
                    }
                    out = out l "\n"
                }
                if (on && deb) printf "%s\n", out
            }' "$f" >>"$parts"
    done
    if [ ! -s "$list" ] && [ ! -s "$parts" ]; then
        log "no deb entry in the machine's apt sources"
        exit 1
    fi
    mv "$list" "$aptdir/sources.list"
    mv "$parts" "$aptdir/sources.list.d/derived.sources"
}

# What the first build needs, said when it cannot be had: apt's own words
# ("You must put some 'deb-src' URIs in your sources.list") do not say why.
need_registry() {
    log "$1"
    log "the first build fetches Debian's libmodbus source package (the recorder patches"
    log "its RTU frame check) through deb-src twins of this machine's apt sources"
    log "($aptdir/sources.list*), so Debian's package registry must be reachable;"
    log "once built it is kept in $deps and fetched no more"
    exit 1
}

apt_update() {
    write_sources
    log "reading Debian's source index"
    apt-get "${apt_opts[@]}" -q update >&2 || need_registry "reading Debian's source index failed"
}

# The version to build: the one the system's apt offers for libmodbus-dev, so
# the headers match what the rest of Debian expects; else the newest source.
version="$(apt-cache show --no-all-versions libmodbus-dev 2>/dev/null | sed -n 's/^Version: //p' | head -1)"
updated=0
if [ -z "$version" ]; then
    apt_update
    updated=1
    version="$(apt-cache "${apt_opts[@]}" showsrc libmodbus | sed -n 's/^Version: //p' | sort -V | tail -1)"
fi
[ -n "$version" ] || need_registry "no libmodbus source package in Debian's source index"

# The recorder's own C code that goes into the archive.
own_sources=("$here/Drivers/rtuFrameCheck.c" "$here/LookupTable/crc16.c")
hash="$(cat "$here"/patches/*.patch "${own_sources[@]}" "$here/Drivers/rtuFrameCheck.h" \
    "$here/LookupTable/crc16.h" "$0" | sha256sum | cut -c1-12)"
[ -n "$prefix" ] || prefix="$deps/libmodbus/$target-$version-$hash"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Fetch the source package once per version.
srcroot="$deps/libmodbus/src-$version"
if [ ! -f "$srcroot/.fetched" ]; then
    [ "$updated" = 1 ] || apt_update
    rm -rf "$srcroot"
    mkdir -p "$srcroot"
    log "fetching libmodbus $version"
    (cd "$srcroot" && apt-get "${apt_opts[@]}" -q source "libmodbus=$version" >&2) \
        || need_registry "could not fetch the source package libmodbus=$version"
    touch "$srcroot/.fetched"
fi
srcdir="$(find "$srcroot" -mindepth 1 -maxdepth 1 -type d -name 'libmodbus-*' | head -1)"
[ -n "$srcdir" ] || { log "no source tree in $srcroot"; exit 1; }

# Patch a fresh copy and build the library's few C files.
work="$(mktemp -d "$deps/libmodbus/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp -a "$srcdir" "$work/src"
for p in "$here"/patches/*.patch; do
    log "applying $(basename "$p")"
    patch -d "$work/src" -p1 --forward --quiet <"$p" >&2
done

probe() { # probe NAME CODE: 1 when CODE compiles for the target
    if printf '%s\n' "$2" | "$cc" -x c -Werror -c -o /dev/null - 2>/dev/null; then
        echo "#define $1 1"
    else
        echo "/* #undef $1 */"
    fi
}
gen="$work/gen"
mkdir -p "$gen"
{
    probe HAVE_DECL_TIOCSRS485 '#include <sys/ioctl.h>
#include <linux/serial.h>
int x = TIOCSRS485;'
    probe HAVE_DECL_TIOCM_RTS '#include <sys/ioctl.h>
int x = TIOCM_RTS;'
    probe HAVE_ACCEPT4 '#define _GNU_SOURCE
#include <sys/socket.h>
int f(void) { return accept4(0, 0, 0, 0); }'
    probe HAVE_STRLCPY '#include <string.h>
unsigned long f(char* d) { return strlcpy(d, "", 1); }'
    probe HAVE_BYTESWAP_H '#include <byteswap.h>'
    echo '#define HAVE_GETADDRINFO 1'
} >"$gen/config.h"

ac="$work/src/configure.ac"
major="$(sed -n 's/^m4_define(\[libmodbus_version_major\], \[\([0-9]*\)\]).*/\1/p' "$ac")"
minor="$(sed -n 's/^m4_define(\[libmodbus_version_minor\], \[\([0-9]*\)\]).*/\1/p' "$ac")"
micro="$(sed -n 's/^m4_define(\[libmodbus_version_micro\], \[\([0-9]*\)\]).*/\1/p' "$ac")"
sed -e "s/@LIBMODBUS_VERSION_MAJOR@/$major/" -e "s/@LIBMODBUS_VERSION_MINOR@/$minor/" \
    -e "s/@LIBMODBUS_VERSION_MICRO@/$micro/" -e "s/@LIBMODBUS_VERSION@/$major.$minor.$micro/g" \
    "$work/src/src/modbus-version.h.in" >"$gen/modbus-version.h"

log "compiling for $target with $cc"
objs=()
for c in "$work"/src/src/modbus.c "$work"/src/src/modbus-data.c "$work"/src/src/modbus-rtu.c \
    "$work"/src/src/modbus-tcp.c "${own_sources[@]}"; do
    o="$work/$(basename "$c" .c).o"
    "$cc" -std=gnu99 -O2 -g -fPIC -D_GNU_SOURCE -DHAVE_CONFIG_H -I"$gen" -I"$work/src/src" \
        -I"$here" -I"$here/Drivers" -c "$c" -o "$o"
    objs+=("$o")
done

stage="$work/stage"
mkdir -p "$stage/lib" "$stage/include/modbus"
"$ar" rcs "$stage/lib/libmodbus.a" "${objs[@]}"
cp "$work"/src/src/modbus.h "$work"/src/src/modbus-rtu.h "$work"/src/src/modbus-tcp.h \
    "$gen/modbus-version.h" "$stage/include/modbus/"
echo "$version $hash $target" >"$stage/.complete"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
mv "$stage" "$prefix"
# Older builds of the same target are stale now.
for old in "$deps/libmodbus/$target-"*; do
    [ "$old" = "$prefix" ] || rm -rf "$old"
done
log "installed in $prefix"
echo "$prefix"
