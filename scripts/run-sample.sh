#!/usr/bin/env bash
# The main job: builds mvdat and unpacks the bundled sample archive, showing the listing and
# the summary. Given an archive (and optionally a name list), unpacks that one instead.
#   scripts/run-sample.sh [ARCHIVE [NAME_LIST]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target mvdat >/dev/null
mvdat=build/native/bin/mvdat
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
