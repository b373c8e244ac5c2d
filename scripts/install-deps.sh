#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks.
set -euo pipefail

packages=(
    cmake ninja-build ccache mold g++ pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 libgl-dev qt6-translations-l10n
    nlohmann-json3-dev googletest libgtest-dev libgmock-dev libcurl4-openssl-dev libssl-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix wine wine64
    fonts-noto-cjk python3-fonttools xvfb xauth libxcb1-dev
    nsis xdotool imagemagick zip unzip dpkg-dev debian-archive-keyring
    clang libclang-rt-14-dev
    ansible-core
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
