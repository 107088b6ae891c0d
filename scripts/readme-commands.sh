#!/usr/bin/env bash
# readme-commands.sh: rewrites the rows of the README's command table with what the table of
# commands in cli/ makes (`mvdat_docs readme`), after a change to a command or an option.
#   readme-commands.sh [BUILD_DIR]     (default build/native, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=$("${1:-build/native}/bin/mvdat_docs" readme)
awk -v rows="$rows" '
  /^\| command \| options \| what it does \|$/ { print; getline; print; print rows; skip = 1; next }
  skip && /^$/ { skip = 0 }
  !skip' README.md >README.md.new
mv README.md.new README.md
