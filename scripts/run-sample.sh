#!/usr/bin/env bash
# The main job: builds mvdat and unpacks the bundled sample archive, showing the listing and
# the summary. Given an archive (and optionally a name list), unpacks that one instead.
#   scripts/run-sample.sh [ARCHIVE [NAME_LIST]]
# It needs only what scripts/setup.sh installs for building mvdat (no test or Windows tools).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target mvdat >/dev/null
mvdat=build/release/bin/mvdat
if [ $# -eq 0 ]; then
  archive=examples/sample.dat
  names=(--names examples/FileNames.list)
else
  archive=$1
  names=()
  [ $# -ge 2 ] && names=(--names "$2")
fi
"$mvdat" list "$archive" "${names[@]}"
"$mvdat" unpack "$archive" "${names[@]}"
echo "mvdat is $mvdat ($mvdat --help lists its commands)."
