#!/usr/bin/env bash
# cli_inputs_test.sh: mvdat with inputs as users bring them: name lists written on any system,
# pipes and endless sources, lists too large for memory.
#   cli_inputs_test.sh MVDAT MAKE_SAMPLE
set -u
source "$(dirname "$0")/check.sh"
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
printf 'abc\r\n' >"$work/sparse.list"
truncate -s 3G "$work/sparse.list"
out=$(ulimit -v 400000; "$mvdat" lookup --names "$work/sparse.list" DD92DD8E 2>&1)
check "a list of 3 GiB that is zero bytes past its first line" "0|abc" "$?|$out"
rm -f "$work/sparse.list"
printf '\x00abc\n' | "$mvdat" hash >"$work/out"
check "hash from standard input stops at a zero byte" "0|" "$?|$(cat "$work/out")"

# A list larger than memory allows is a message and status 1, not an abort.
out=$(ulimit -v 400000; yes 'Textures\Sky\day.dds' | "$mvdat" lookup --names /dev/stdin DD92DD8E 2>&1)
check "an endless list under a memory limit" "1|Name list \"/dev/stdin\" does not fit in memory." "$?|$out"
out=$(ulimit -v 400000; yes 'Textures\Sky\day.dds' | "$mvdat" hash 2>&1 >/dev/null)
check "endless names on standard input under a memory limit" "1|Out of memory." "$?|$out"

check_summary
