#!/usr/bin/env bash
# release_zip_test.sh ZIP VERSION WINE_RUN: the Windows download as a user gets it. The zip is
# named with the version and holds both programs, the library, the name list in Projects\ and
# a readme with CR LF line ends that names the version and every command of mvdat.exe; it is
# unpacked and mvdat.exe is run from it under Wine. (scripts/test-e2e.sh starts the window
# program from it on a virtual display.)
set -uo pipefail
zip=$1
version=$2
wine_run=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../check.sh"

check "the zip is named with the version" "MVDATUnpacker-$version-win32.zip" "$(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
check "what the zip holds" "MVDATUnpacker.exe
MVLib.dll
Projects/FileNames.list
mvdat.exe
readme.txt" "$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"

readme=$work/readme.txt
check "every line of readme.txt ends in CR LF" "$(grep -c '' "$readme")" "$(grep -c $'\r$' "$readme")"
check "readme.txt has no bare CR" "0" "$(tr -d '\n' <"$readme" | tr '\r' '\n' | grep -c $'\r')"
check "readme.txt names the version" "1" "$(grep -c "^Version $version " "$readme")"

help=$("$wine_run" "$work/mvdat.exe" help | tr -d '\r')
commands=$(awk '/^commands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }' <<<"$help")
check "mvdat.exe has its commands" "list unpack cat repack create hash lookup guess names help version" "$(echo $commands)"
for command in $commands; do
  check "readme.txt shows mvdat $command" "1" "$(grep -c "^ *mvdat $command\b" "$readme")"
done
check "mvdat.exe --version from the zip" "mvdat $version" "$("$wine_run" "$work/mvdat.exe" --version | tr -d '\r')"
# The default name list is the one in Projects\ beside the program: the hash of its first line
# looks up that line.
first=$(head -1 "$work/Projects/FileNames.list" | tr -d '\r')
hash=$("$wine_run" "$work/mvdat.exe" hash "$first" | cut -c1-8)
check "mvdat.exe from the zip finds its name list" "$first" \
  "$(cd "$work" && "$wine_run" "$work/mvdat.exe" lookup "$hash" 2>&1 | tr -d '\r')"
check_summary
