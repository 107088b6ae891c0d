#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, as root or through sudo; quiet and quick when
# everything is already there.
#   scripts/setup.sh          what building mvdat and libMVLib.so and running mvdat needs
#                             (cmake --preset release)
#   scripts/setup.sh --dev    that, and what the developers' work needs: the unit tests, the
#                             Python module, the sanitizers and fuzzing, the benchmarks, the
#                             Windows cross build and Wine, the window's end-to-end tests on a
#                             virtual display, and the Debian, Python and Windows packages
#   scripts/setup.sh --print [--dev]   the packages of the set, one a line; installs nothing
set -euo pipefail

# mvdat and the library; mount's FUSE library and, to run it, fusermount3.
packages=(cmake ninja-build g++ pkg-config libfuse3-dev fuse3)

dev_packages=(
  python3 python3-dev python3-pybind11 pybind11-dev python3-pytest
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang llvm libclang-rt-14-dev util-linux locales parallel
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 zip
  xvfb xdotool imagemagick
  man-db file zsh bash-completion
  dpkg-dev fakeroot debhelper dh-python lintian debootstrap
  python3-setuptools python3-wheel python3-venv python3-pip python3-mypy git
)

dev=0
print=0
for option in "$@"; do
  case $option in
    --dev) dev=1 ;;
    --print) print=1 ;;
    *) echo "setup.sh: unknown option $option (scripts/setup.sh [--print] [--dev])" >&2; exit 2 ;;
  esac
done
if [ $print -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  [ $dev -eq 0 ] || printf '%s\n' "${dev_packages[@]}"
  exit 0
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
missing_dev=()
[ $dev -eq 1 ] && mapfile -t missing_dev < <(missing_of "${dev_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_dev[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]} ${missing_dev[*]}" >&2
# Wine runs the 32-bit Windows programs on i386 libraries.
if [[ " ${missing_dev[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
# The user's set comes without what its packages only recommend (make, a second compiler,
# documentation): nothing of it is needed to build or run mvdat. The developers' set keeps
# them: Xvfb's xauth and fonts, Wine's 32-bit half, are recommends the tests use.
[ ${#missing[@]} -eq 0 ] || as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
[ ${#missing_dev[@]} -eq 0 ] || as_root apt-get install -y -qq "${missing_dev[@]}" >/dev/null
