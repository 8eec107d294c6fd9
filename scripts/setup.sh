#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing ones),
# then configures and builds into build/ (and build-asan/ when asked).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwxgtk3.2-dev libgtk-3-dev libglib2.0-dev
  libgs-dev ghostscript
  libpng-dev libjpeg-dev libtiff-dev libgif-dev libimagequant-dev libpoppler-cpp-dev
  libcurl4-openssl-dev
  fonts-liberation
  libgtest-dev
  xvfb xauth python3-pil imagemagick
  dosfstools fusefat
  at-spi2-core dbus-daemon python3-pyatspi
  locales openssl acl bindfs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
build_type=${2:-RelWithDebInfo}
shift $(( $# > 2 ? 2 : $# )) || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir"
