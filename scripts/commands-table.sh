#!/usr/bin/env bash
# commands-table.sh: rewrites the rows of the command table in docs/commands.md with what the
# table of commands in cli/ makes (`mvdat_docs table`), after a change to a command or an option.
#   commands-table.sh [BUILD_DIR]     (default build/native, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=$("${1:-build/native}/bin/mvdat_docs" table)
awk -v rows="$rows" '
  /^\| command \| options \| what it does \|$/ { print; getline; print; print rows; skip = 1; next }
  skip && /^$/ { skip = 0 }
  !skip' docs/commands.md >docs/commands.md.new
mv docs/commands.md.new docs/commands.md
