#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (as root).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache lld git python3 universal-ctags
    juce-modules-source lv2-dev lilv-utils
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev libdeflate-dev libpng-dev libjpeg-dev libgmp-dev nettle-dev
    libfreetype-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
    fonts-dejavu-core fonts-comfortaa
    xvfb xauth twm xdotool x11-utils imagemagick-6.q16
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
