#!/usr/bin/env bash
# copy-tree.sh DEST: copies the project's files into DEST, for builds that write beside or
# into the tree they build (dpkg-buildpackage, pip). The files are those git knows or would
# add, as they stand in the working tree: committed or not, nothing that git ignores (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  [ -e "$file" ] && printf '%s\0' "$file"  # a file deleted but not yet committed stays out
done | tar -c --null -T - | tar -x -C "$1"
