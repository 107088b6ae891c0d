#!/usr/bin/env bash
# test-install.sh: what `cmake --install` and the .deb bring, used as a user would use them:
# installed into a temporary prefix, the installed mvdat, its man page and completion, a C
# program built with pkg-config and one with find_package(MVLib), the Python module and the
# README's Python examples; then the .deb, its control data and files, unpacked and run.
#   test-install.sh [BUILD_DIR]     (default build/native, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/native}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/check.sh

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed files"
(cd "$prefix" && find . -type f -o -type l | sort)

check "installed mvdat --version" "mvdat v0.0.2a [r4]" "$("$prefix/bin/mvdat" --version)"
check "installed mvdat loads the prefix's libMVLib.so" "$prefix/bin/../lib/libMVLib.so.0" \
  "$(ldd "$prefix/bin/mvdat" | awk '$1 == "libMVLib.so.0" { print $3 }')"
expected=$("$prefix/bin/mvdat" hash 'Textures\Terrain\grass_01.dds' | cut -c1-8)

echo "== man -l"
MANWIDTH=80 man -l "$prefix/share/man/man1/mvdat.1.gz" 2>&1 | head -12
check "the man page's name line" "1" "$(MANWIDTH=80 man -l "$prefix/share/man/man1/mvdat.1.gz" 2>/dev/null | grep -c '^ *mvdat - ')"
check "the man page is installed compressed" "gzip compressed data, max compression, from Unix" \
  "$(file -b "$prefix/share/man/man1/mvdat.1.gz" | cut -d, -f1-3)"
check "bash completion registered" "complete -o filenames -F _mvdat mvdat" \
  "$(bash -c 'source "$1"; complete -p mvdat' _ "$prefix/share/bash-completion/completions/mvdat")"
check "zsh completion installed" "#compdef mvdat" "$(head -1 "$prefix/share/zsh/vendor-completions/_mvdat")"

cat >"$work/hash.c" <<'C'
#include <stdio.h>
#include <mvlib.h>
int main(int argc, char **argv) { printf("%08X\n", (unsigned)mv_gethash(6, argc > 1 ? argv[1] : "")); return 0; }
C
echo "== cc hash.c \$(pkg-config --cflags --libs mvlib)"
flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs mvlib)
echo "$flags"
cc -o "$work/hash" "$work/hash.c" $flags
check "C program through pkg-config" "$expected" "$(LD_LIBRARY_PATH=$prefix/lib "$work/hash" 'Textures\Terrain\grass_01.dds')"

mkdir -p "$work/cmake-user"
cp "$work/hash.c" "$work/cmake-user/"
cat >"$work/cmake-user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(hash_user C)
find_package(MVLib 0.0 REQUIRED)
add_executable(hash hash.c)
target_link_libraries(hash PRIVATE MVLib::MVLib)
CMAKE
cmake -S "$work/cmake-user" -B "$work/cmake-user/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-user/build" >/dev/null
check "C program through find_package(MVLib)" "$expected" "$("$work/cmake-user/build/hash" 'Textures\Terrain\grass_01.dds')"

echo "== python3 -c \"import mvdat\""
pythonpath=$prefix/lib/python3/dist-packages
check "the installed module is the one imported" "$pythonpath" \
  "$(cd "$work" && PYTHONPATH=$pythonpath /usr/bin/python3 -c 'import mvdat, os; print(os.path.dirname(mvdat.__file__))')"
# The README's Python examples, as they stand there, against the installed module and library.
awk '/^```python$/ { on = 1; n++; next } /^```$/ { on = 0 } on { print > (dir "/readme-" n ".py") }' dir="$work" README.md
check "the README has its two Python examples" "2" "$(ls "$work"/readme-*.py | wc -l)"
"$build/bin/make_sample" "$work" >/dev/null
for example in "$work"/readme-*.py; do
  out=$(cd "$work" && PYTHONPATH=$pythonpath LD_LIBRARY_PATH=$prefix/lib /usr/bin/python3 "$example")
  check "$(basename "$example") prints the hash first" "$expected" "$(head -1 <<<"$out")"
done

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/mvdat_*.deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
check "the .deb depends on what dpkg-shlibdeps found" "1" "$(dpkg-deb -f "$deb" Depends | grep -c 'libc6 (>= ')"
check "the .deb holds mvdat, the library's soname link, the module and the man page" "4" \
  "$(dpkg-deb -c "$deb" | grep -cE '\./usr/bin/mvdat$|\./usr/lib/libMVLib\.so\.0 -> |\./usr/lib/python3/dist-packages/mvdat\.cpython|\./usr/share/man/man1/mvdat\.1\.gz$')"
dpkg-deb -x "$deb" "$work/deb"
check "mvdat from the .deb runs" "mvdat v0.0.2a [r4]" "$("$work/deb/usr/bin/mvdat" --version)"
check_summary
