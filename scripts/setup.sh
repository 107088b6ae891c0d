#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the project.
# Quiet and quick when everything is already there; runs apt as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang python3
  llvm libclang-rt-14-dev util-linux
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 xvfb xdotool imagemagick zip
  locales parallel
  python3-dev python3-pybind11 pybind11-dev python3-pytest
  pkg-config man-db dpkg-dev fakeroot file zsh
  fuse3 libfuse3-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
as_root apt-get install -y -qq "${missing[@]}" >/dev/null
