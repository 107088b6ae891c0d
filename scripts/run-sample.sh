#!/usr/bin/env bash
# The main job: builds mvdat and unpacks the bundled sample archive (or the archive given),
# showing the listing and the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target mvdat >/dev/null
mvdat=build/native/bin/mvdat
archive="${1:-examples/sample.dat}"
names=(--names examples/FileNames.list)
[ $# -ge 1 ] && [ $# -lt 2 ] && names=()
[ $# -ge 2 ] && names=(--names "$2")
"$mvdat" list "$archive" "${names[@]}"
"$mvdat" unpack "$archive" "${names[@]}"
