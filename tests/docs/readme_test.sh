#!/usr/bin/env bash
# readme_test.sh: what the README promises a user holds. The developers' two commands at its top
# are the scripts that stand (.ci/run runs the second); the files its install names carry the
# version; the default name list is found where its table puts it; and its quick start, run
# line by line as it stands on a copy of the bundled sample, does what the README says of it.
# The mount lines are left out, and said so, where /dev/fuse or fusermount3 is missing.
#   readme_test.sh MVDAT ROOT
set -u
mvdat=$(realpath "$1")
root=$(realpath "$2")
readme="$root/README.md"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../check.sh"
new_work

# The lines of the README's code block that follows the first line matching $1.
block_after() {
  awk -v start="$1" 'index($0, start) { found = 1 } found && /^```sh$/ { on = 1; next } on && /^```$/ { exit } on' "$readme"
}
# A line of a code block without its comment.
command_of() { sed -E 's/ +# .*$//' <<<"$1"; }

developer=$(awk '/^```sh$/ { on = 1; next } on && /^```$/ { exit } on' "$readme")
check "the README starts with the developers' two commands" \
  "bash scripts/run-sample.sh"$'\n'"bash scripts/test.sh" "$(while read -r line; do command_of "$line"; done <<<"$developer")"
check "the first runs the bundled sample" "1" "$(grep -c 'archive=examples/sample.dat' "$root/scripts/run-sample.sh")"
check "and leaves the program where the README says" "1" \
  "$(grep -c '^mvdat=build/release/bin/mvdat$' "$root/scripts/run-sample.sh")"
check "the README says where" "1" "$(grep -c '`bash scripts/run-sample.sh` leaves the program at `build/release/bin/mvdat`' "$readme")"
check ".ci/run runs the second" "bash scripts/test.sh" "$(tail -1 "$root/.ci/run")"

version=$("$mvdat" --version | sed 's/^mvdat //')
for name in $(grep -oE '[A-Za-z0-9_.-]+[_-][0-9]+\.[0-9]+\.[0-9]+[_-][A-Za-z0-9_.-]*\.(deb|zip)' "$readme" | sort -u); do
  check "the README's $name carries the version $version" "1" "$(grep -cF "$version" <<<"$name")"
done
check "the README names the packages and the zip" "3" \
  "$(grep -oE '(mvdat|libmvlib0)_[0-9.]+_amd64\.deb|MVDATUnpacker-[0-9.]+-win32\.zip' "$readme" | sort -u | wc -l)"

# The default list of mvdat on Linux: ~/.local/share/mvdat/, or $XDG_DATA_HOME/mvdat/.
cp "$root/examples/sample.dat" "$root/examples/FileNames.list" "$work/"
check "the README puts the default list in ~/.local/share/mvdat/" "1" \
  "$(grep -cF '| `mvdat` on Linux | `~/.local/share/mvdat/FileNames.list` (`$XDG_DATA_HOME/mvdat/` when that is set) |' "$readme")"
mkdir -p "$work/home/.local/share/mvdat" "$work/data/mvdat"
unknown_without_list=$(cd "$work" && HOME=$work/home "$mvdat" list --unknown sample.dat 2>/dev/null | wc -l)
cp "$work/FileNames.list" "$work/home/.local/share/mvdat/"
check "a list in ~/.local/share/mvdat/ is read without --names" "25" \
  "$(cd "$work" && env -u XDG_DATA_HOME -u MVDAT_NAMES HOME=$work/home "$mvdat" list --unknown sample.dat | wc -l)"
mv "$work/home/.local/share/mvdat/FileNames.list" "$work/data/mvdat/"
check "a list in \$XDG_DATA_HOME/mvdat/ is read without --names" "25" \
  "$(cd "$work" && env -u MVDAT_NAMES HOME=$work/home XDG_DATA_HOME=$work/data "$mvdat" list --unknown sample.dat | wc -l)"
check "without a list every entry is unknown" "321" "$unknown_without_list"

# The quick start, each line as a user types it, from the top of a copy of the tree's examples.
mkdir -p "$work/tree/bin" "$work/user"
cp -r "$root/examples" "$work/tree/"
ln -s "$mvdat" "$work/tree/bin/mvdat"
quick=$(block_after "## Quick start")
check "the quick start names the sample's facts" "1" "$(tr '\n' ' ' <"$readme" | grep -c '(321 entries, 25 of them unknown to its list;')"
mounts=yes
{ [ -e /dev/fuse ] && command -v fusermount3 >/dev/null; } || mounts=
[ -n "$mounts" ] || echo "readme_test: no /dev/fuse or fusermount3: the quick start's mount lines are left out"
script="$work/quick.sh"
: >"$script"
while read -r line; do
  [ -z "$mounts" ] && [[ "$line" == *"mount"* || "$line" == "ls view"* ]] && continue
  # Each line runs once, as a user's shell runs it: its status is that of its last command.
  printf '%s || { echo "quick start line failed: %q" >&2; exit 1; }\n' "$line" "$line" >>"$script"
done <<<"$quick"
out=$(cd "$work/tree" && env -u MVDAT_NAMES -u XDG_DATA_HOME HOME=$work/user PATH=$work/tree/bin:$PATH bash "$script" 2>"$work/quick.err")
check "every line of the quick start succeeds" "0" "$?"
check "the quick start fails and warns of nothing" "" "$(grep -E '^mvdat: warning|failed' "$work/quick.err")"
check "list | head shows ten entries" "Textures\\Terrain\\grass_01.dds"$'\t'"00000F10"$'\t'"1796" "$(head -1 <<<"$out")"
check "list -l --unknown shows the 25 unknown entries and the totals" "1" \
  "$(grep -c '^25 entries, 25 unknown' <<<"$out")"
check "unpack wrote into sample/" "320" "$(find "$work/tree/sample" -type f | wc -l)"
check "repack's archive holds the changed file" "1" "$(grep -c -- '-- changed$' <<<"$out")"
check "repack kept every entry" "321" "$("$mvdat" list "$work/tree/sample-new.dat" 2>/dev/null | wc -l)"
if [ -n "$mounts" ]; then
  check "the mount showed the tree" "1" "$(grep -cx 'Terrain' <<<"$out")"
  check "the mount is gone" "" "$(ls -A "$work/tree/view")"
fi
check "guess found a name for each unknown entry" "25" "$(wc -l <"$work/tree/hits.tsv")"
accepted=$(wc -l <"$work/tree/found.list")
check "guess --accept added names to found.list" "1" "$([ "$accepted" -gt 0 ] && echo 1)"
check "those names are of the unknown entries" "$((25 - accepted))" \
  "$(cd "$work/tree" && "$mvdat" list --unknown --names examples/FileNames.list --names found.list examples/sample.dat | wc -l)"

# unpack without -o, as the README says: beside the archive, in a folder of its name, named at the end.
(cd "$work/tree" && "$mvdat" unpack examples/sample.dat --names examples/FileNames.list 2>"$work/unpack.err" >/dev/null)
check "unpack without -o writes into examples/sample/" "320" "$(find "$work/tree/examples/sample" -type f | wc -l)"
check "and names that folder at the end" "1" "$(tail -1 "$work/unpack.err" | grep -c " into $work/tree/examples/sample/\$")"
check_summary
