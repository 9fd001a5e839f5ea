#!/usr/bin/env bash
# Installs the Debian packages the recorder, its tools and its tests need.
# Idempotent: apt-get runs only when a package is missing. Works as root or
# through sudo.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev qtscript5-dev
    libqcustomplot-dev libmodbus-dev zlib1g-dev fonts-open-sans qttranslations5-l10n
    socat xvfb xauth curl lftp file openssl libssl-dev
    dpkg-dev patch xz-utils mbpoll ccache poppler-utils python3 clang-format git
)
PACKAGES+=("$@")

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${SUDO[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -q --no-remove "${missing[@]}"
fi
