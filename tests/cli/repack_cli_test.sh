#!/usr/bin/env bash
# repack_cli_test.sh: "mvdat repack" end to end on the bundled sample: round trip, changes, statuses.
#   repack_cli_test.sh MVDAT MAKE_SAMPLE
set -u
mvdat=$1
make_sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../check.sh"

# Names and sizes of a listing, and the bytes of every entry, without the offsets.
listing() { "$mvdat" list "$1" "${names[@]}" | cut -f1,3; }

"$make_sample" "$work" >/dev/null
names=(--names "$work/FileNames.list")
"$mvdat" unpack "$work/sample.dat" "${names[@]}" -o "$work/tree" 2>/dev/null

# Exit statuses, table of: expected status, arguments.
while IFS='|' read -r want args; do
  eval "set -- $args"
  "$mvdat" "$@" >/dev/null 2>&1 </dev/null
  check "exit status of mvdat $args" "$want" "$?"
done <<TABLE
0|repack --help
2|repack "$work/sample.dat" "$work/tree"
2|repack "$work/sample.dat" -o "$work/x.dat"
2|repack "$work/sample.dat" "$work/tree" -o "$work/x.dat" --add=yes
1|repack "$work/missing.dat" "$work/tree" -o "$work/x.dat" ${names[*]}
1|repack "$work/sample.dat" "$work/no-tree" -o "$work/x.dat" ${names[*]}
TABLE

# No change: the same archive, byte for byte, since the sample is laid out in table order.
summary=$("$mvdat" repack "$work/sample.dat" "$work/tree" -o "$work/same.dat" "${names[@]}" 2>&1)
check "unchanged summary" "321 entries kept, 0 replaced, 0 added, $(stat -c %s "$work/sample.dat") bytes written" "$summary"
check "unchanged archive is the original" "same" "$(cmp -s "$work/sample.dat" "$work/same.dat" && echo same)"

# A changed file, a new one that needs --add, and one that the archive could never find.
printf 'changed' >"$work/tree/Textures/Terrain/grass_01.dds"
mkdir -p "$work/tree/Mods"
printf 'mine' >"$work/tree/Mods/extra.txt"
err=$("$mvdat" repack "$work/sample.dat" "$work/tree" -o "$work/new.dat" "${names[@]}" 2>&1)
check "unnamed file is a warning" $'warning: "Mods\\extra.txt" is named by no entry; not added (--add adds it)\n320 entries kept, 1 replaced, 0 added, '"$(stat -c %s "$work/new.dat")"' bytes written' "$err"
printf 'Mods\\extra.txt\n' >>"$work/FileNames.list"
"$mvdat" repack "$work/sample.dat" "$work/tree" -o "$work/new.dat" "${names[@]}" --add 2>/dev/null
check "listing keeps the table, then the added file" \
  "$(listing "$work/sample.dat" | sed 's/^\(Textures\\Terrain\\grass_01.dds\t\).*/\17/'; printf 'Mods\\extra.txt\t4')" \
  "$(listing "$work/new.dat")"
"$mvdat" unpack "$work/new.dat" "${names[@]}" -o "$work/again" 2>/dev/null
check "second unpack gives the changed tree" "" "$(diff -r "$work/tree" "$work/again")"

# -o equal to the original replaces it once complete; a failure leaves it as it was.
cp "$work/sample.dat" "$work/inplace.dat"
"$mvdat" repack "$work/inplace.dat" "$work/tree" -o "$work/inplace.dat" "${names[@]}" --add 2>/dev/null
check "in place" "same" "$(cmp -s "$work/new.dat" "$work/inplace.dat" && echo same)"
truncate -s 4G "$work/tree/Sounds/big.ogg"
before=$(md5sum <"$work/inplace.dat")
err=$("$mvdat" repack "$work/inplace.dat" "$work/tree" -o "$work/inplace.dat" "${names[@]}" --add 2>&1 >/dev/null)
status=$?
check "too large a file: status" "1" "$status"
check "too large a file: message" \
  "The file \"$work/tree/Sounds/big.ogg\" is too large for a DAT archive: 4294967296 bytes, at most 4294967295." \
  "$(tail -1 <<<"$err")"
check "too large a file leaves the original" "$before" "$(md5sum <"$work/inplace.dat")"
check "no temporary is left" "" "$(find "$work" -maxdepth 1 -name '.mvdat-*')"

# Large entries, which the system copies file to file, between small ones, and at sizes around
# where that starts: unchanged they come back byte for byte, changed they carry the new bytes.
mkdir -p "$work/big/Data"
for size in 65535 65536 65537 1048579 7 300001; do head -c "$size" /dev/urandom >"$work/big/Data/f$size.bin"; done
(cd "$work/big" && find . -type f | sed 's|^\./||' | sort | tr '/' '\\') >"$work/big.list"
printf '\0\0\0\0' >"$work/none.dat"
"$mvdat" repack "$work/none.dat" "$work/big" -o "$work/big.dat" --names "$work/big.list" --add 2>/dev/null
"$mvdat" repack "$work/big.dat" "$work/big" -o "$work/big-same.dat" --names "$work/big.list" 2>/dev/null
check "large entries unchanged: the same archive" "same" "$(cmp -s "$work/big.dat" "$work/big-same.dat" && echo same)"
head -c 200000 /dev/urandom >"$work/big/Data/f65536.bin"
head -c 65536 /dev/urandom >"$work/big/Data/f7.bin"
"$mvdat" repack "$work/big.dat" "$work/big" -o "$work/big-new.dat" --names "$work/big.list" 2>/dev/null
"$mvdat" unpack "$work/big-new.dat" --names "$work/big.list" -o "$work/big-again" 2>/dev/null
check "large entries changed: the folder's bytes" "" "$(diff -r "$work/big" "$work/big-again")"

check_summary
