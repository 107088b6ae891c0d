#!/usr/bin/env bash
# build-debs.sh: the Debian packages (mvdat, libmvlib0, libmvlib-dev, python3-mvdat and their
# -dbgsym packages), built by dpkg-buildpackage on a copy of the tree in a temporary folder
# (scripts/copy-tree.sh), since it writes beside the tree it builds. The .deb, .buildinfo and
# .changes files land in OUT_DIR.
#   scripts/build-debs.sh [OUT_DIR]     (default build/debian)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/debian}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash scripts/copy-tree.sh "$work/mvdat"
(cd "$work/mvdat" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  tail -40 "$work/build.log" >&2
  echo "build-debs.sh: dpkg-buildpackage failed (the last lines of its log are above)" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out/"
ls "$out"
