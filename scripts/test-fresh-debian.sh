#!/usr/bin/env bash
# test-fresh-debian.sh: the packages and the build set-up on a fresh Debian 12, as a new user
# meets them. Makes a minimal Debian 12 with debootstrap from Debian's mirror, then in two
# copies of it, each a chroot in a mount namespace of its own:
#   1. a clean clone of the repository (its last commit): `bash scripts/run-sample.sh`, which
#      must install only the build set of scripts/setup.sh and end naming the output folder
#      and the program; and what the user's and the developers' sets would bring there
#      (apt's own figures, from apt-get install --assume-no);
#   2. the Debian packages of scripts/build-debs.sh, installed with apt: a working mvdat
#      (unpack, and mount, with fuse3 pulled in as a recommendation), import mvdat, and C
#      programs built with pkg-config and with find_package(MVLib) against libmvlib-dev.
# Runs as root; takes the network and some minutes, so scripts/test.sh leaves it out.
#   test-fresh-debian.sh [WORK_DIR]     (default build/fresh-debian; its chroots are removed)
# MIRROR names another Debian mirror; JOBS bounds the builds (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
[ "$(id -u)" -eq 0 ] || { echo "test-fresh-debian.sh: runs as root (debootstrap, chroot)" >&2; exit 2; }
bash scripts/setup.sh --dev
work=$(realpath -m "${1:-build/fresh-debian}")
mirror=${MIRROR:-http://deb.debian.org/debian}
jobs=${JOBS:-6}
cpus=0-$((jobs - 1))
source tests/check.sh

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work/base" "$work/clone-root" "$work/debs-root"' EXIT

echo "== debootstrap --variant=minbase bookworm"
debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
echo "deb $mirror bookworm main" >"$work/base/etc/apt/sources.list"

# A copy of the fresh system, and a command run in it as root in a mount namespace of its
# own: its /proc, /dev and mounts go when the command ends.
fresh_copy() { rm -rf "$1" && cp -a "$work/base" "$1" && cp /etc/resolv.conf "$1/etc/resolv.conf"; }
in_chroot() {
  local root=$1
  shift
  taskset -c "$cpus" unshare --mount --propagation private -- bash -c '
    root=$1; shift
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t sysfs sys "$root/sys"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
  ' _ "$root" "$@"
}
installed() { in_chroot "$1" dpkg-query -W -f '${db:Status-Abbrev}${Installed-Size}\n' | awk '/^ii/ { n++; kib += substr($0, 4) } END { printf "%d packages, %.0f MB\n", n, kib / 1024 }'; }
# apt's count and size of what apt-get install OPTION... PACKAGE... would bring: it says so
# before it asks, and --assume-no answers.
would_bring() {
  local root=$1
  shift
  { in_chroot "$root" apt-get install --assume-no "$@" 2>/dev/null || true; } |
    awk '/newly installed/ { n = $3 } /^After this operation/ { size = $4 " " $5 } END { print n " packages, " size }'
}

echo "== 1. a clean clone: bash scripts/run-sample.sh"
root=$work/clone-root
fresh_copy "$root"
git clone -q --no-hardlinks "$repo" "$root/root/mvdat"
in_chroot "$root" apt-get update -qq
before=$(installed "$root")
# As setup.sh installs them: the user's set without recommends, the developers' with them.
users_set=$(would_bring "$root" --no-install-recommends $(bash scripts/setup.sh --print))
in_chroot "$root" dpkg --add-architecture i386
in_chroot "$root" apt-get update -qq
developers_set=$(would_bring "$root" $(bash scripts/setup.sh --print --dev))
status=0
in_chroot "$root" bash -c 'cd /root/mvdat && bash scripts/run-sample.sh' >"$work/run-sample.log" 2>&1 || status=$?
after=$(installed "$root")
echo "fresh system: $before; after run-sample.sh: $after"
echo "apt's figures from the fresh system: scripts/setup.sh $users_set; scripts/setup.sh --dev $developers_set"
tail -3 "$work/run-sample.log"
check "run-sample.sh succeeds" "0" "$status"
check "run-sample.sh installs no more than scripts/setup.sh names" \
  "$(bash scripts/setup.sh --print | LC_ALL=C sort)" \
  "$(sed -n 's/^setup: installing //p' "$work/run-sample.log" | tr ' ' '\n' | grep . | LC_ALL=C sort)"
check "the summary names the output folder" "1" "$(tail -2 "$work/run-sample.log" | grep -c ' bytes written into /root/mvdat/examples/sample/$')"
check "the last line names the program" "1" "$(tail -1 "$work/run-sample.log" | grep -c '^mvdat is build/release/bin/mvdat ')"
check "no compiler for Windows, no Wine, no test framework came" "0" \
  "$(in_chroot "$root" dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | grep -c -E '^ii  (wine|g\+\+-mingw|googletest|libgtest|clang|xvfb)' || true)"

echo "== 2. the Debian packages, installed with apt"
bash scripts/build-debs.sh "$work/debs" >/dev/null
root=$work/debs-root
fresh_copy "$root"
mkdir -p "$root/tmp/debs" "$root/tmp/check"
cp "$work"/debs/*.deb "$root/tmp/debs/"
cp examples/sample.dat examples/FileNames.list tests/check.sh tests/mvlib_users.sh tests/fresh_debian_installed.sh \
  "$root/tmp/check/"
in_chroot "$root" apt-get update -qq
before_debs=$(installed "$root")
in_chroot "$root" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/debs/mvdat_*.deb /tmp/debs/libmvlib0_*.deb' \
  >"$work/apt-mvdat.log" 2>&1 || { tail -20 "$work/apt-mvdat.log"; exit 1; }
check "fuse3 came as mvdat's recommendation" "ii" "$(in_chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}' fuse3 | cut -c1-2)"
in_chroot "$root" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/debs/python3-mvdat_*.deb' \
  >"$work/apt-python.log" 2>&1 || { tail -20 "$work/apt-python.log"; exit 1; }
# What the C programs need to build, and then the development package.
in_chroot "$root" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gcc libc6-dev pkg-config cmake ninja-build /tmp/debs/libmvlib-dev_*.deb' \
  >"$work/apt-dev.log" 2>&1 || { tail -20 "$work/apt-dev.log"; exit 1; }
version=$(grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
status=0
in_chroot "$root" bash -c "cd /tmp/check && bash fresh_debian_installed.sh $version" || status=$?
check "the installed packages at work" "0" "$status"
echo "fresh system: $before_debs; with the four packages, what they need and recommend, and a C compiler: $(installed "$root")"
check_summary
