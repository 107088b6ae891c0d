#!/usr/bin/env bash
# cli_test.sh: mvdat end to end: output formats, exit statuses and messages.
#   cli_test.sh MVDAT MAKE_SAMPLE
set -u
mvdat=$(realpath "$1")
make_sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../check.sh"

"$make_sample" "$work" >/dev/null
names=(--names "$work/FileNames.list")

# Exit statuses, table of: expected status, arguments.
while IFS='|' read -r want args; do
  eval "set -- $args"
  "$mvdat" "$@" >/dev/null 2>&1 </dev/null
  check "exit status of mvdat $args" "$want" "$?"
done <<TABLE
0|--version
0|--help
0|unpack --help
2|
2|frobnicate
2|list
2|list -l --json a.dat
2|unpack --bogus x.dat
2|hash -m
2|hash -m -1 abc
2|hash -m 4294967296 abc
2|hash -m 0x2g abc
2|hash -m +1 abc
2|lookup
2|lookup xyz
1|list "$work/missing.dat"
1|list "$work/sample.dat" --names "$work/missing.list"
0|list "$work/sample.dat" ${names[*]}
0|hash abc
0|lookup 0xDD92DD8E ${names[*]}
TABLE

check "hash line format" "DD92DD8E  abc" "$("$mvdat" hash abc)"
check "hash in another mode" "FD7336B4  abc" "$("$mvdat" hash -m 2 abc)"
check "hash mode in hex" "FD7336B4  abc" "$("$mvdat" hash -m 0x2 abc)"
check "a leading zero is decimal, not octal" "$("$mvdat" hash -m 10 abc)|$("$mvdat" hash -m 9 abc)" \
  "$("$mvdat" hash -m 010 abc)|$("$mvdat" hash -m 09 abc)"
check "a bad mode is named" "1" "$("$mvdat" hash -m 0x2g abc 2>&1 | grep -c 'not "0x2g"')"
check "hash names from standard input, line rules" $'DD92DD8E  abc\n71E315B1  \n6A324205  x' \
  "$(printf 'abc\r\n\nx' | "$mvdat" hash)"
check "lookup known and unknown" $'Textures\\Terrain\\grass_01.dds\n__Unknown\\0000ABCD' \
  "$("$mvdat" lookup "${names[@]}" "$("$mvdat" hash 'Textures\Terrain\grass_01.dds' | cut -c1-8)" abcd)"

listing=$("$mvdat" list "$work/sample.dat" "${names[@]}")
check "list has a line per entry" "321" "$(printf '%s\n' "$listing" | wc -l)"
check "list line format" $'Textures\\Terrain\\grass_01.dds\t00000F10\t1796' "$(printf '%s\n' "$listing" | head -1)"
check "unknown names in the list" "25" "$(printf '%s\n' "$listing" | grep -c '^__Unknown\\[0-9A-F]\{8\}	')"

# A missing default list is a warning, then every name is unknown.
cp "$mvdat" "$work/mvdat-alone"
out=$(HOME=$work XDG_DATA_HOME= "$work/mvdat-alone" list "$work/sample.dat" 2>"$work/err")
check "missing default list still lists" "321" "$(printf '%s\n' "$out" | grep -c '^__Unknown')"
check "missing default list warns" "warning: no name list found (looked for $work/Projects/FileNames.list, $work/.local/share/mvdat/FileNames.list, $work/../share/mvdat/FileNames.list); every entry gets the unknown-name form" "$(cat "$work/err")"

# Unpack: the summary, the tree, and a second run that skips everything.
summary=$("$mvdat" unpack "$work/sample.dat" "${names[@]}" 2>&1)
check "unpack summary: a repeated Name is not written, not skipped" \
  "321 entries listed, 320 written, 0 skipped as existing, 1 not written (Name of an earlier entry), 326742 bytes written" \
  "$summary"
check "unpacked files" "320" "$(find "$work/sample" -type f | wc -l)"
check "unpacked file content starts with its magic" "DDS |Textures\\Terrain\\grass_01.dds" \
  "$(head -1 "$work/sample/Textures/Terrain/grass_01.dds")"
summary=$("$mvdat" unpack "$work/sample.dat" "${names[@]}" 2>&1)
check "second unpack skips" \
  "321 entries listed, 0 written, 320 skipped as existing, 1 not written (Name of an earlier entry), 0 bytes written" \
  "$summary"

# --only and -o.
summary=$("$mvdat" unpack "$work/sample.dat" "${names[@]}" -o "$work/only" --only 'sounds/**.OGG' --only '*.none' 2>&1)
status=$?
music_files=$(find "$work/sample/Sounds/Music" -type f | wc -l)
music_bytes=$(find "$work/sample/Sounds/Music" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
check "only matching entries; a pattern that matched none is named, status 1" \
  "1|$music_files entries listed, $music_files written, 0 skipped as existing, 0 not written (Name of an earlier entry), $music_bytes bytes written
--only \"*.none\" matched no entry." "$status|$summary"
check "only writes into -o" "$music_files" "$(find "$work/only" -type f | wc -l)"

# Errors: the message on stderr and status 1.
printf '\x00\x00\x10\x00' >"$work/bad.dat"
err=$("$mvdat" unpack "$work/bad.dat" "${names[@]}" 2>&1 >/dev/null)
check "invalid archive message" "mvdat: $work/bad.dat: Invalid DAT archive!
0 entries listed, 0 written, 0 skipped as existing, 0 not written (Name of an earlier entry), 0 bytes written" "$err"
err=$("$mvdat" unpack "$work/nothere.dat" "${names[@]}" 2>&1 >/dev/null)
check "open error message" "mvdat: $work/nothere.dat: Cannot open file \"$work/nothere.dat\". No such file or directory." \
  "$(printf '%s\n' "$err" | head -1)"
printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00' >"$work/short.dat"
"$mvdat" unpack "$work/short.dat" "${names[@]}" >/dev/null 2>"$work/err"
check "read error status" "1" "$?"
check "read error message, as the error box shows it" "mvdat: $work/short.dat: Stream read error." "$(head -1 "$work/err")"
check "summary follows the error" \
  "1 entries listed, 0 written, 0 skipped as existing, 0 not written (Name of an earlier entry), 0 bytes written" \
  "$(tail -1 "$work/err")"
err=$(cd "$work" && "$mvdat" list nothere.dat "${names[@]}" 2>&1 >/dev/null)
check "messages name files in full" \
  "mvdat: nothere.dat: Cannot open file \"$work/nothere.dat\". No such file or directory." "$err"
check "read error leaves no file" "" "$(find "$work/short" -type f 2>/dev/null)"

check_summary
