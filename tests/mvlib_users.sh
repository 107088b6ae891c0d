# mvlib_users.sh: sourced by the install and package tests, after tests/check.sh. A C program
# that calls mv_gethash, built against an installed libMVLib as its users build theirs.
#   check_mvlib_users WORK EXPECTED [VAR=VALUE...]
# Builds it with pkg-config and with CMake's find_package(MVLib), and runs it, each in the
# environment that VAR=VALUE give (PKG_CONFIG_PATH, PKG_CONFIG_SYSROOT_DIR, CMAKE_PREFIX_PATH,
# LD_LIBRARY_PATH; none for an install in the system's folders); both must print EXPECTED,
# the hash of Textures\Terrain\grass_01.dds.
check_mvlib_users() {
  local work=$1 expected=$2
  shift 2
  local name='Textures\Terrain\grass_01.dds'
  mkdir -p "$work/cmake-user"
  cat >"$work/cmake-user/hash.c" <<'C'
#include <stdio.h>
#include <mvlib.h>
int main(int argc, char **argv) { printf("%08X\n", (unsigned)mv_gethash(6, argc > 1 ? argv[1] : "")); return 0; }
C
  cat >"$work/cmake-user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(hash_user C)
find_package(MVLib 0.0 REQUIRED)
add_executable(hash hash.c)
target_link_libraries(hash PRIVATE MVLib::MVLib)
CMAKE
  local flags
  flags=$(env "$@" pkg-config --cflags --libs mvlib)
  echo "cc hash.c \$(pkg-config --cflags --libs mvlib): $flags"
  cc -o "$work/hash-pkg-config" "$work/cmake-user/hash.c" $flags
  check "C program through pkg-config" "$expected" "$(env "$@" "$work/hash-pkg-config" "$name")"
  env "$@" cmake -S "$work/cmake-user" -B "$work/cmake-user/build" -G Ninja >/dev/null
  cmake --build "$work/cmake-user/build" >/dev/null
  check "C program through find_package(MVLib)" "$expected" "$(env "$@" "$work/cmake-user/build/hash" "$name")"
}
