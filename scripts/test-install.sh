#!/usr/bin/env bash
# test-install.sh: what `cmake --install` brings, used as a user would use it: installed into
# a temporary prefix, the installed mvdat, its man page and completion, a C program built with
# pkg-config and one with find_package(MVLib), the Python package and docs/python.md's Python
# examples; and the pkg-config file of an install under /usr. (The Debian packages:
# scripts/test-debs.sh; the Python wheel: scripts/test-python-package.sh.)
#   test-install.sh [BUILD_DIR]     (default build/native, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/native}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/check.sh
source tests/mvlib_users.sh

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed files"
(cd "$prefix" && find . -type f -o -type l | sort)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "installed mvdat --version: the project's version" "mvdat $version" "$("$prefix/bin/mvdat" --version)"
check "installed mvdat loads the prefix's libMVLib.so" "$prefix/bin/../lib/libMVLib.so.0" \
  "$(ldd "$prefix/bin/mvdat" | awk '$1 == "libMVLib.so.0" { print $3 }')"
expected=$("$prefix/bin/mvdat" hash 'Textures\Terrain\grass_01.dds' | cut -c1-8)

echo "== man -l"
MANWIDTH=80 man -l "$prefix/share/man/man1/mvdat.1.gz" 2>&1 | head -12
check "the man page's name line" "1" "$(MANWIDTH=80 man -l "$prefix/share/man/man1/mvdat.1.gz" 2>/dev/null | grep -c '^ *mvdat - ')"
check "the man page is installed compressed" "gzip compressed data, max compression, from Unix" \
  "$(file -b "$prefix/share/man/man1/mvdat.1.gz" | cut -d, -f1-3)"
# bash-completion finds the completion below the prefix's share/, as it finds those of /usr.
check "bash completion found and registered" "complete -F _mvdat mvdat" \
  "$(XDG_DATA_DIRS="$prefix/share" bash -c 'source /usr/share/bash-completion/bash_completion; __load_completion mvdat; complete -p mvdat')"
check "zsh completion installed" "#compdef mvdat" "$(head -1 "$prefix/share/zsh/vendor-completions/_mvdat")"

echo "== C programs on libMVLib"
check_mvlib_users "$work" "$expected" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CMAKE_PREFIX_PATH="$prefix" \
  LD_LIBRARY_PATH="$prefix/lib"
check "pkg-config of a prefix of one's own: found from the file's place" "prefix=\${pcfiledir}/../.." \
  "$(head -1 "$prefix/lib/pkgconfig/mvlib.pc")"
check "pkg-config --modversion: the project's version" "$version" \
  "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion mvlib)"

echo "== python3 -c \"import mvdat\""
pythonpath=$prefix/lib/python3/dist-packages
check "the installed package is the one imported, with the project's version" "$pythonpath/mvdat $version" \
  "$(cd "$work" && PYTHONPATH=$pythonpath /usr/bin/python3 -c 'import mvdat, os; print(os.path.dirname(mvdat.__file__), mvdat.__version__)')"
check "the package: its code, the extension, its stubs and py.typed" "__init__.py _mvdat.pyi _mvdat.so py.typed" \
  "$(ls "$pythonpath/mvdat" | grep -v __pycache__ | sed 's/\.cpython-.*\.so$/.so/' | LC_ALL=C sort | paste -sd' ')"
# The Python examples of docs/python.md, as they stand there, against the installed module and library.
awk '/^```python$/ { on = 1; n++; next } /^```$/ { on = 0 } on { print > (dir "/readme-" n ".py") }' dir="$work" docs/python.md
check "docs/python.md has its two Python examples" "2" "$(ls "$work"/readme-*.py | wc -l)"
"$build/bin/make_sample" "$work" >/dev/null
for example in "$work"/readme-*.py; do
  out=$(cd "$work" && PYTHONPATH=$pythonpath LD_LIBRARY_PATH=$prefix/lib /usr/bin/python3 "$example")
  check "$(basename "$example") prints the hash first" "$expected" "$(head -1 <<<"$out")"
done

echo "== an install under /usr (DESTDIR)"
DESTDIR=$work/staged cmake --install "$build" --prefix /usr >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
check "pkg-config under /usr names the prefix itself" "prefix=/usr|includedir=\${prefix}/include|libdir=\${prefix}/$libdir" \
  "$(head -3 "$work/staged/usr/$libdir/pkgconfig/mvlib.pc" | paste -sd'|')"
check_summary
