#!/usr/bin/env bash
# fresh_debian_installed.sh VERSION: the installed Debian packages at work, as a user uses them.
# Run by scripts/test-fresh-debian.sh inside the fresh system, in a folder that holds the
# sample, its name list, check.sh and mvlib_users.sh.
set -uo pipefail
version=$1
source ./check.sh
source ./mvlib_users.sh
check "mvdat --version" "mvdat $version" "$(mvdat --version)"
check "man mvdat" "/usr/share/man/man1/mvdat.1.gz" "$(dpkg -L mvdat | grep '/man1/')"
mvdat unpack sample.dat --names FileNames.list -q
check "mvdat unpacks the sample" "320" "$(find sample -type f | wc -l)"
mkdir -p mnt
if mvdat mount sample.dat mnt --names FileNames.list; then
  check "mvdat mount shows the unpacked tree" "" "$(diff -r sample mnt)"
  fusermount3 -u mnt
  check "fusermount3 -u unmounts it" "0" "$(find mnt -type f | wc -l)"
else
  check "mvdat mount" "mounted" "failed"
fi
name='Textures\Terrain\grass_01.dds'
expected=$(mvdat hash "$name" | cut -c1-8)
check "import mvdat" "$version $expected" \
  "$(python3 -c 'import sys, mvdat; print(mvdat.__version__, "%08X" % mvdat.gethash(sys.argv[1]))' "$name")"
check "ctypes finds libMVLib.so.0" "$expected" "$(python3 -c '
import ctypes, ctypes.util, sys
mvlib = ctypes.CDLL(ctypes.util.find_library("MVLib") or "libMVLib.so.0")
mvlib.mv_gethash.restype = ctypes.c_uint32
print("%08X" % mvlib.mv_gethash(6, sys.argv[1].encode("latin-1")))' "$name")"
check_mvlib_users "$PWD/users" "$expected"
check_summary
