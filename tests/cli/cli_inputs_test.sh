#!/usr/bin/env bash
# cli_inputs_test.sh: mvdat with inputs as users bring them: name lists written on any system,
# pipes and endless sources, lists too large for memory.
#   cli_inputs_test.sh MVDAT MAKE_SAMPLE
set -u
source "$(dirname "$0")/../check.sh"
new_work
mvdat=$(realpath "$1")
"$(realpath "$2")" "$work" >/dev/null

# A real list: the files of /usr/share with "\" between folders, LF after every line as find
# writes it, then the same lines with CR and with CR LF breaks.
find /usr/share -type f 2>/dev/null | head -3000 | tr '/' '\\' >"$work/lf.list"
tr '\n' '\r' <"$work/lf.list" >"$work/cr.list"
sed 's/$/\r/' <"$work/lf.list" >"$work/crlf.list"
lines=$(wc -l <"$work/lf.list")
check "the real list has its lines" "3000" "$lines"
for kind in cr crlf; do
  check "hash reads $kind lines as LF lines" "$("$mvdat" hash <"$work/lf.list")" "$("$mvdat" hash <"$work/$kind.list")"
done
# Every line of each list resolves to itself: the same lines, whichever breaks.
hashes=$("$mvdat" hash <"$work/lf.list" | cut -c1-8 | sed -n '1p;1500p;$p')
for kind in lf cr crlf; do
  check "lookup in the $kind list" "$(sed -n '1p;1500p;$p' "$work/lf.list")" \
    "$("$mvdat" lookup --names "$work/$kind.list" $hashes)"
done

# A list may be a pipe, read to its end.
check "list from a pipe" "$(sed -n '1500p' "$work/lf.list")" \
  "$("$mvdat" lookup --names <(cat "$work/crlf.list") "$(echo "$hashes" | sed -n 2p)")"

# The text ends at the first zero byte: nothing after it is read, even when it never ends.
out=$("$mvdat" lookup --names /dev/zero DD92DD8E 2>&1)
check "an endless list of zero bytes is empty" "0|__Unknown\\DD92DD8E" "$?|$out"
printf '\x00abc\n' | "$mvdat" hash >"$work/out"
check "hash from standard input stops at a zero byte" "0|" "$?|$(cat "$work/out")"

# Under a memory limit: a sparse list whose zeros would not fit is read to its first zero
# byte; a list larger than memory allows is a message and status 1, not an abort. A sanitizer
# build cannot start under such a limit at all: these cases are left to the plain build.
if { (ulimit -v 400000; "$mvdat" --version) >/dev/null 2>&1; } 2>/dev/null; then
  printf 'abc\r\n' >"$work/sparse.list"
  truncate -s 3G "$work/sparse.list"
  out=$(ulimit -v 400000; "$mvdat" lookup --names "$work/sparse.list" DD92DD8E 2>&1)
  check "a list of 3 GiB that is zero bytes past its first line" "0|abc" "$?|$out"
  rm -f "$work/sparse.list"
  out=$(ulimit -v 400000; yes 'Textures\Sky\day.dds' | "$mvdat" lookup --names /dev/stdin DD92DD8E 2>&1)
  check "an endless list under a memory limit" "1|Name list \"/dev/stdin\" does not fit in memory." "$?|$out"
  out=$(ulimit -v 400000; yes 'Textures\Sky\day.dds' | "$mvdat" hash 2>&1 >/dev/null)
  check "endless names on standard input under a memory limit" "1|Out of memory." "$?|$out"
else
  echo "skipped: the memory-limit cases (this mvdat does not start under ulimit -v, as a sanitizer build)"
fi

# Patterns on an archive packed from a real tree: message catalogues in folders per language,
# beside other files.
mkdir -p "$work/tree"
(cd /usr/share && find locale -name '*.mo' | sort | head -80; find doc -type f -size -64k | sort | head -40) |
  (cd /usr/share && xargs cp --parents -t "$work/tree")
printf '\0\0\0\0' >"$work/none.dat"
"$mvdat" repack "$work/none.dat" "$work/tree" -o "$work/tree.dat" --add --names /dev/null 2>/dev/null
(cd "$work/tree" && find . -type f | sed 's|^\./||' | sort | tr '/' '\\') >"$work/tree.list"
all=$("$mvdat" list "$work/tree.dat" --names "$work/tree.list" | cut -f1 | sort)
check "the real tree is listed whole" "$(wc -l <"$work/tree.list")" "$(printf '%s\n' "$all" | grep -vc '^__Unknown')"
# Table of: pattern, the extended regular expression that picks the same Names from the listing.
while IFS='|' read -r pattern regex; do
  want=$(printf '%s\n' "$all" | grep -iE "$regex")
  got=$("$mvdat" list "$work/tree.dat" --names "$work/tree.list" --only "$pattern" | cut -f1 | sort)
  check "list --only '$pattern' (matches some)" "1" "$([ -n "$want" ] && echo 1)"
  check "list --only '$pattern'" "$want" "$got"
done <<'TABLE'
*.mo|\.mo$
*.MO|\.mo$
locale/*/LC_MESSAGES/*.mo|^locale\\[^\\]*\\LC_MESSAGES\\[^\\]*\.mo$
locale/**.mo|^locale\\.*\.mo$
**/LC_MESSAGES/[a-c]*|\\LC_MESSAGES\\[a-c][^\\]*$
[!a-m]*|(^|\\)[^\\a-m][^\\]*$
{locale,doc}/[a-f]*/**|^(locale|doc)\\[a-f][^\\]*\\
*.{mo,gz}|\.(mo|gz)$
TABLE

# A pattern that matches no entry is named, and the status is 1; the others still take theirs.
out=$("$mvdat" list "$work/tree.dat" --names "$work/tree.list" --only '*.mo' --only 'locale/*.mo' 2>"$work/err")
check "an unmatched pattern: status 1" "1" "$?"
check "an unmatched pattern is named" '--only "locale/*.mo" matched no entry.' "$(cat "$work/err")"
check "the matched pattern still lists" "$(printf '%s\n' "$all" | grep -ic '\.mo$')" "$(printf '%s\n' "$out" | wc -l)"
cat "$work/tree.list" "$work/FileNames.list" >"$work/both.list"
"$mvdat" unpack "$work/tree.dat" "$work/sample.dat" --names "$work/both.list" -o "$work/two" --only '*.mo' \
  --only 'textures/**' >/dev/null 2>&1
check "a pattern may match in any one archive of the run" "0" "$?"
check "the entries of both archives" "$(printf '%s\n' "$all" | grep -ic '\.mo$') $("$mvdat" list "$work/sample.dat" --names "$work/FileNames.list" | cut -f1 | grep -i '^textures\\' | sort -uf | wc -l)" \
  "$(find "$work/two" -iname '*.mo' | wc -l) $(find "$work/two/Textures" -type f | wc -l)"

# A failed write to standard output is a message and status 1; a reader that goes away ends
# the run quietly with 141, as SIGPIPE does.
while IFS='|' read -r args; do
  eval "set -- $args"
  "$mvdat" "$@" >/dev/full 2>"$work/err"
  check "mvdat $args > /dev/full" "1|Cannot write to standard output. No space left on device." "$?|$(tail -1 "$work/err")"
done <<TABLE
list "$work/tree.dat" --names "$work/tree.list"
list --json "$work/tree.dat" "$work/tree.dat" --names "$work/tree.list"
list -l "$work/tree.dat" --names "$work/tree.list"
unpack -v "$work/tree.dat" --names "$work/tree.list" -o "$work/full-verbose"
help unpack
version
guess "$work/sample.dat" --names "$work/FileNames.list" -j 2
hash abc
lookup --names "$work/tree.list" 0
--version
list --help
TABLE
# 20,000 empty entries: a listing larger than a pipe holds.
python3 -c 'import struct, sys; n = 20000; sys.stdout.buffer.write(struct.pack("<I", n) + b"".join(struct.pack("<III", i, 4 + 12 * n, 0) for i in range(n)))' >"$work/many.dat"
"$mvdat" list "$work/many.dat" --names "$work/lf.list" 2>"$work/err" | head -1 >/dev/null
check "a closed pipe: 141 and no word" "141|" "${PIPESTATUS[0]}|$(cat "$work/err")"
"$mvdat" hash <"$work/lf.list" 2>"$work/err" | head -1 >/dev/null
check "a closed pipe while hashing standard input" "141|" "${PIPESTATUS[0]}|$(cat "$work/err")"

# The archive must be a regular file: a FIFO is refused at once, without waiting for a writer.
mkfifo "$work/pipe.dat"
for command in list "unpack -o $work/from-pipe"; do
  out=$("$mvdat" $command "$work/pipe.dat" --names /dev/null 2>&1 >/dev/null </dev/null)
  check "$command of a FIFO" "1|mvdat: $work/pipe.dat: Cannot open file \"$work/pipe.dat\". Not a regular file." \
    "$?|$(head -1 <<<"$out")"
done

# Several archives: each is unpacked and summed up, whatever became of the one before.
printf '\x00\x00\x10\x00' >"$work/junk.dat"
cp "$work/sample.dat" "$work/second.dat"
"$mvdat" unpack "$work/sample.dat" "$work/junk.dat" "$work/missing.dat" "$work/second.dat" \
  --names "$work/FileNames.list" >/dev/null 2>"$work/err"
check "several archives: status 1 when one failed" "1" "$?"
check "several archives: every error names its archive, every archive has its summary" \
  "$work/sample.dat: 321 entries listed, 320 written, 0 skipped as existing, 1 not written (Name of an earlier entry), 326742 bytes written
mvdat: $work/junk.dat: Invalid DAT archive!
$work/junk.dat: 0 entries listed, 0 written, 0 skipped as existing, 0 not written (Name of an earlier entry), 0 bytes written
mvdat: $work/missing.dat: Cannot open file \"$work/missing.dat\". No such file or directory.
$work/missing.dat: 0 entries listed, 0 written, 0 skipped as existing, 0 not written (Name of an earlier entry), 0 bytes written
$work/second.dat: 321 entries listed, 320 written, 0 skipped as existing, 1 not written (Name of an earlier entry), 326742 bytes written" \
  "$(cat "$work/err")"
check "the archive after the failed ones is unpacked" "$(cd "$work/sample" && find . -type f | sort)" \
  "$(cd "$work/second" && find . -type f | sort)"

# 20,000 Names twice over, unpacked twice: the second run finds every file of its folder
# standing before it, and still tells the files that stood from the repeated Names.
python3 -c 'import struct, sys; n = 40000; sys.stdout.buffer.write(struct.pack("<I", n) + b"".join(struct.pack("<III", i % 20000, 4 + 12 * n, 0) for i in range(n)))' >"$work/twice.dat"
summary=()
for run in first second; do
  "$mvdat" unpack "$work/twice.dat" --names /dev/null -o "$work/twice" 2>"$work/err"
  summary+=("$(tail -1 "$work/err")")
done
check "repeated Names, first run" \
  "40000 entries listed, 20000 written, 0 skipped as existing, 20000 not written (Name of an earlier entry), 0 bytes written" \
  "${summary[0]}"
check "repeated Names, second run" \
  "40000 entries listed, 0 written, 20000 skipped as existing, 20000 not written (Name of an earlier entry), 0 bytes written" \
  "${summary[1]}"

# Lists that are right by the line rules but match little get one hint each; the lines stay.
find /usr/share/locale -name '*.mo' | head -20 | sed 's|^/usr/share/||' >"$work/slash.list"
"$mvdat" lookup --names "$work/slash.list" 0 >/dev/null 2>"$work/err"
check "a list with / and no \\: one hint" "hint: $work/slash.list: its lines have \"/\" between folders and none has \"\\\"; Names have \"\\\" between folders, so a line with \"/\" names no entry" \
  "$(cat "$work/err")"
"$mvdat" lookup --names "$work/tree.list" 0 >/dev/null 2>"$work/err"
check "a list with \\ gets no hint" "" "$(cat "$work/err")"
printf '\xEF\xBB\xBFTextures\\a.dds\r\nb\\c.dds\r\n' >"$work/bom.list"
bom_hash=$("$mvdat" hash $'\xEF\xBB\xBFTextures\\a.dds' | cut -c1-8)
out=$("$mvdat" lookup --names "$work/bom.list" "$bom_hash" 2>"$work/err")
check "a byte-order mark: one hint" "hint: $work/bom.list: its first line starts with a UTF-8 byte-order mark, which stays part of that line's Name" \
  "$(cat "$work/err")"
check "a byte-order mark stays part of the first line" $'\xEF\xBB\xBFTextures\\a.dds' "$out"

check_summary
