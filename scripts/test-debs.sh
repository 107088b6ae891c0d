#!/usr/bin/env bash
# test-debs.sh: the Debian packages as Debian's tools and a user see them. They are built by
# scripts/build-debs.sh (dpkg-buildpackage on a copy of the tree), lintian passes them with no
# error and no warning, each holds what it should (and the -dbgsym packages the debug symbols
# that dh strips), their relations are the ones apt needs, and the files, unpacked, work: mvdat,
# a C program built with pkg-config and one with find_package(MVLib), and the Python package.
# Installing them with apt on a fresh system: scripts/test-fresh-debian.sh.
#   test-debs.sh [OUT_DIR]     (where the packages are left; default build/debian)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/debian}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/check.sh
source tests/mvlib_users.sh

echo "== scripts/build-debs.sh"
bash scripts/build-debs.sh "$out" >/dev/null
version=$(grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
check "the packages, named with the project's version" \
  "$(for p in libmvlib-dev libmvlib0 libmvlib0-dbgsym mvdat mvdat-dbgsym python3-mvdat python3-mvdat-dbgsym; do
       echo "${p}_${version}_$arch.deb"; done | LC_ALL=C sort)" \
  "$(cd "$out" && ls ./*.deb | sed 's|^\./||' | LC_ALL=C sort)"
deb() { echo "$out/${1}_${version}_$arch.deb"; }

echo "== lintian"
# Errors and warnings fail the test; the informational tags are shown for the record.
status=0
lintian_out=$(lintian --info --display-info --pedantic --fail-on error,warning "$out/mvdat_${version}_$arch.changes" 2>&1) ||
  status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
echo "${lintian_out:-(nothing)}"
check "lintian: no error, no warning" "0|0" "$status|$(grep -c '^[EW]: ' <<<"$lintian_out" || true)"

echo "== what each package holds"
files() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./||' | grep -v -e '/$' -e '^$' -e '^usr/share/doc/' | LC_ALL=C sort; }
check "mvdat: the program, its man page and completions" "usr/bin/mvdat
usr/share/bash-completion/completions/mvdat
usr/share/man/man1/mvdat.1.gz
usr/share/zsh/vendor-completions/_mvdat" "$(files mvdat)"
check "libmvlib0: the library in the multiarch folder" "usr/lib/$multiarch/libMVLib.so.0
usr/lib/$multiarch/libMVLib.so.0.0.2
usr/share/lintian/overrides/libmvlib0" "$(files libmvlib0)"
check "libmvlib-dev: header, .so link, pkg-config and CMake files" "usr/include/mvlib.h
usr/lib/$multiarch/cmake/MVLib/MVLibConfig.cmake
usr/lib/$multiarch/cmake/MVLib/MVLibConfigVersion.cmake
usr/lib/$multiarch/cmake/MVLib/MVLibTargets-none.cmake
usr/lib/$multiarch/cmake/MVLib/MVLibTargets.cmake
usr/lib/$multiarch/libMVLib.so
usr/lib/$multiarch/pkgconfig/mvlib.pc" "$(files libmvlib-dev)"
check "python3-mvdat: the package with its stubs" "usr/lib/python3/dist-packages/mvdat/__init__.py
usr/lib/python3/dist-packages/mvdat/_mvdat.cpython-311-$multiarch.so
usr/lib/python3/dist-packages/mvdat/_mvdat.pyi
usr/lib/python3/dist-packages/mvdat/py.typed" "$(files python3-mvdat)"
for p in mvdat libmvlib0 python3-mvdat; do
  check "$p-dbgsym: the debug symbols of $p" "1" "$(files "$p-dbgsym" | grep -c '^usr/lib/debug/.build-id/.*\.debug$')"
done

echo "== relations"
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
check "mvdat recommends fuse3, for mount" "fuse3" "$(field mvdat Recommends)"
check "mvdat depends on the runtime library" "1" "$(field mvdat Depends | grep -c 'libmvlib0 (>= ')"
check "python3-mvdat depends on the python3 it is built for" "1" "$(field python3-mvdat Depends | grep -c 'python3 (>= 3.11~)')"
check "libmvlib-dev depends on its own runtime library" "libmvlib0 (= $version)" "$(field libmvlib-dev Depends)"
check "the libraries are multiarch" "same same" "$(field libmvlib0 Multi-Arch) $(field libmvlib-dev Multi-Arch)"
dpkg-deb -e "$(deb libmvlib0)" "$work/control"
check "libmvlib0's symbols file" "libMVLib.so.0 libmvlib0 #MINVER#|* Build-Depends-Package: libmvlib-dev| mv_gethash@Base 0.0.2" \
  "$(paste -sd'|' "$work/control/symbols")"
check "libmvlib0's loader cache is refreshed by the trigger, not a script" "activate-noawait ldconfig" \
  "$(grep -v '^#' "$work/control/triggers")"

echo "== the files, unpacked, at work"
root=$work/root
for p in mvdat libmvlib0 libmvlib-dev python3-mvdat; do dpkg-deb -x "$(deb "$p")" "$root"; done
lib=$root/usr/lib/$multiarch
check "the binaries are stripped" "3" \
  "$(file "$root/usr/bin/mvdat" "$lib/libMVLib.so.0.0.2" "$root"/usr/lib/python3/dist-packages/mvdat/*.so | grep -c ', stripped$')"
check "no run path: the library is where the loader looks" "" \
  "$(readelf -d "$root/usr/bin/mvdat" "$root"/usr/lib/python3/dist-packages/mvdat/*.so | grep -E 'RPATH|RUNPATH' || true)"
check "mvdat --version" "mvdat $version" "$(LD_LIBRARY_PATH=$lib "$root/usr/bin/mvdat" --version)"
expected=$(LD_LIBRARY_PATH=$lib "$root/usr/bin/mvdat" hash 'Textures\Terrain\grass_01.dds' | cut -c1-8)
check "pkg-config names the system's folders" "prefix=/usr" "$(head -1 "$lib/pkgconfig/mvlib.pc")"
check_mvlib_users "$work" "$expected" PKG_CONFIG_PATH="$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
  CMAKE_PREFIX_PATH="$root/usr" LD_LIBRARY_PATH="$lib"
check "import mvdat" "$version $expected" \
  "$(cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages LD_LIBRARY_PATH=$lib /usr/bin/python3 -c \
     'import mvdat; print(mvdat.__version__, "%08X" % mvdat.gethash("Textures\\Terrain\\grass_01.dds"))')"
check_summary
