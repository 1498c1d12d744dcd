#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need; does nothing when
# all are present. Add new packages to the list, one per line.
set -euo pipefail

PACKAGES=(
  cmake
  g++
  make
  ccache
  libgtest-dev
  googletest
  g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  wine
  wine64
  xvfb
  libegl-dev
  libegl-mesa0
  libgl1-mesa-dri
  libstb-dev
  libbenchmark-dev
  libglx-mesa0
  libgl-dev
  libopengl-dev
  fonts-dejavu-core
  ffmpeg
  clang
  libclang-rt-14-dev
  libbenchmark-dev
  libpugixml-dev
  libtinyxml2-dev
  zip
  unzip
  time
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
