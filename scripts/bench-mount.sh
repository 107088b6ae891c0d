#!/usr/bin/env bash
# bench-mount.sh: times mvdat mount in one folder: the first and the second read of W1's mounted
# tree against the same read of W1's unpacked tree there, and the mount of W3 until it stands,
# with the memory its server holds while mounted; on all cores, on 2 and on 1 (taskset, the
# mount's server and the reader alike).
#   bash scripts/bench-mount.sh [--runs N] [--before MVDAT] [--smoke] FOLDER
# A read is `tar -cf - -C TREE . | cat >/dev/null` (GNU tar reads no file data when its archive
# is /dev/null). "First" is the first read after mounting: nothing of the mount is in the
# kernel's caches yet (dropping caches does nothing to a tmpfs, so each first read has a mount
# of its own). Each figure is the median of N runs (default 5) after a warm-up, the programs
# alternating; --before times another build of mvdat (an older one) beside this one's.
# Then `find` on a fresh mount of W3 against find on its unpacked tree, and the tree of W3 built
# alone (bench/unpack_tree_bench: its time and its bytes an entry).
# Prints markdown rows: what, cores, this build, the other build, the unpacked tree, the ratios.
# --smoke: small workloads, one run, all cores only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=5
before=
smoke=0
folder=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --before) before=$(realpath "$2"); shift ;;
    --smoke) smoke=1 ;;
    -h|--help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "bench-mount.sh: unknown option $1" >&2; exit 2 ;;
    *) folder=$1 ;;
  esac
  shift
done
[ -n "$folder" ] || { echo "usage: bench-mount.sh [--runs N] [--before MVDAT] [--smoke] FOLDER" >&2; exit 2; }
if [ ! -e /dev/fuse ] || ! command -v fusermount3 >/dev/null; then
  echo "| mount rows | - | - | - | - | - | - | skipped: no /dev/fuse or fusermount3 |"
  exit 0
fi

cd "$root"
[ -f build/bench/build.ninja ] || cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-$(nproc)}" >/dev/null
bin=$root/build/bench/bin
mvdat=$bin/mvdat

work=$(mktemp -d "$folder/mv-mount-bench.XXXXXX")
m=$work/m
cleanup() {
  if mountpoint -q "$m" 2>/dev/null; then fusermount3 -u "$m"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$m"

if [ $smoke -eq 1 ]; then
  runs=1
  w1=(2000 40); w3=(20000 19000)
else
  w1=(100000 2000); w3=(1048575 1000000)
fi
cores=$(nproc)
core_sets=(all)
if [ $smoke -eq 0 ]; then
  [ "$cores" -gt 2 ] && core_sets+=("$((cores - 2)),$((cores - 1))")
  [ "$cores" -gt 1 ] && core_sets+=("$((cores - 1))")
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
verdict() { if within "$1" "$2"; then echo "  -> met: $3"; else echo "  -> NOT met: $3"; fi; }
row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
# program_row PROGRAM WHAT CORES VALUE GOAL: a row with VALUE in PROGRAM's column.
program_row() {
  if [ "$1" = "$mvdat" ]; then row "$2" "$3" "$4" - - - - "$5"; else row "$2" "$3" - "$4" - - - "$5"; fi
}
seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'; }
# on CORES COMMAND...: COMMAND on those cores ("all": any).
on() { local set=$1; shift; if [ "$set" = all ]; then "$@"; else taskset -c "$set" "$@"; fi; }
read_tree() { tar -cf - -C "$1" . | cat >/dev/null; }
unmount() { if mountpoint -q "$m"; then fusermount3 -u "$m"; fi; }
# mount CORES MVDAT ARCHIVE LIST: a fresh mount, its server on CORES.
mount_fresh() { unmount; on "$1" "$2" mount "$3" "$m" --names "$4" 2>/dev/null; }
# The server of the mount at $m: the process whose command line names it.
server_pid() { pgrep -f -- "mount .* $m --names" | head -1; }

"$bin/make_workload" tree "$work/w1" "${w1[@]}"
"$mvdat" unpack "$work/w1.dat" --names "$work/w1.list" -o "$work/tree" 2>/dev/null
rm -f "$work/w1.tar"
programs=("$mvdat")
[ -n "$before" ] && programs+=("$before")

echo
echo "== $work ($(findmnt -no FSTYPE -T "$work" 2>/dev/null | head -1 || echo unknown)), $cores cores, median of $runs after a warm-up; $(date -u '+%Y-%m-%d %H:%M UTC'); load $(cut -d' ' -f1-3 /proc/loadavg)"
row what cores "this build s" "before s" "unpacked tree s" "ratio" "before ratio" goal
row --- --- --- --- --- --- --- ---
for set in "${core_sets[@]}"; do
  first=(); second=(); first_before=(); second_before=(); tree=()
  for ((r = 0; r <= runs; r++)); do
    for program in "${programs[@]}"; do
      mount_fresh "$set" "$program" "$work/w1.dat" "$work/w1.list"
      f=$(seconds on "$set" bash -c "$(declare -f read_tree); read_tree '$m'")
      s=$(seconds on "$set" bash -c "$(declare -f read_tree); read_tree '$m'")
      unmount
      if [ $r -gt 0 ]; then
        if [ "$program" = "$mvdat" ]; then first+=("$f"); second+=("$s"); else first_before+=("$f"); second_before+=("$s"); fi
      fi
    done
    t=$(seconds on "$set" bash -c "$(declare -f read_tree); read_tree '$work/tree'")
    [ $r -gt 0 ] && tree+=("$t")
  done
  tree_s=$(printf '%s\n' "${tree[@]}" | median)
  first_s=$(printf '%s\n' "${first[@]}" | median)
  second_s=$(printf '%s\n' "${second[@]}" | median)
  first_b=- second_b=-
  if [ -n "$before" ]; then
    first_b=$(printf '%s\n' "${first_before[@]}" | median)
    second_b=$(printf '%s\n' "${second_before[@]}" | median)
  fi
  row "W1 mounted, first read" "$set" "$first_s" "$first_b" "$tree_s" "$(ratio "$first_s" "$tree_s")" \
    "$(ratio "$first_b" "$tree_s")" "ratio <= 2"
  row "W1 mounted, second read" "$set" "$second_s" "$second_b" "$tree_s" "$(ratio "$second_s" "$tree_s")" \
    "$(ratio "$second_b" "$tree_s")" "ratio <= 1.1"
  verdict "$first_s" "$(awk -v t="$tree_s" 'BEGIN { print 2 * t }')" "W1 first read ratio, cores $set"
  verdict "$second_s" "$(awk -v t="$tree_s" 'BEGIN { print 1.1 * t }')" "W1 second read ratio, cores $set"
done
# The round trips a file of the first read: the requests the server read from /dev/fuse, a
# call of read(2) each, counted by strace on all cores.
if command -v strace >/dev/null; then
  for program in "${programs[@]}"; do
    mount_fresh all "$program" "$work/w1.dat" "$work/w1.list"
    pid=$(server_pid)
    strace -f -c -e trace=read -o "$work/strace.txt" -p "$pid" 2>/dev/null &
    tracer=$!
    # strace says nothing when it has attached: the read starts once the tracer is running.
    while [ "$(awk '/^TracerPid:/ { print $2 }' "/proc/$pid/status")" = 0 ]; do :; done
    read_tree "$m"
    kill -INT "$tracer"
    wait "$tracer" || true
    unmount
    requests=$(awk '$NF == "read" { print $4 }' "$work/strace.txt")
    program_row "$program" "W1 first read: requests a file (strace)" all \
      "$(awk -v r="$requests" -v n="${w1[0]}" 'BEGIN { printf "%.3f", r / n }')" "(measured)"
  done
fi
rm -rf "$work"/w1.* "$work/tree"

"$bin/make_workload" empties "$work/w3" "${w3[@]}"
rm -f "$work/w3.tar"
# The bound on the mount's peak memory: the list, 16 bytes a line of its index, the table, 64
# bytes an entry of the tree and 16 MiB.
lines=$(wc -l <"$work/w3.list")
bound_kib=$(awk -v b="$(stat -c %s "$work/w3.list")" -v n="$lines" -v e="${w3[0]}" \
  'BEGIN { printf "%d", (b + n * 16 + e * (12 + 64)) / 1024 + 16 * 1024 }')
for set in "${core_sets[@]}"; do
  declare -A took=() held=() peak=()
  for ((r = 0; r <= runs; r++)); do
    for program in "${programs[@]}"; do
      unmount
      line=$(on "$set" "$bin/run_timed" "$program" mount "$work/w3.dat" "$m" --names "$work/w3.list" 2>&1 >/dev/null | tail -1)
      rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$(server_pid)/status")
      unmount
      [ $r -gt 0 ] && { took[$program]+="${line% *} "; peak[$program]+="${line#* } "; held[$program]+="$rss "; }
    done
  done
  for program in "${programs[@]}"; do
    mount_s=$(tr ' ' '\n' <<<"${took[$program]}" | grep . | median | xargs printf '%.3f')
    program_row "$program" "W3 mount of ${w3[0]} (until it stands)" "$set" "$mount_s" "< 1 s"
    [ "$program" = "$mvdat" ] && verdict "$mount_s" 1 "W3 mount time, cores $set"
  done
  if [ "$set" = all ]; then
    for program in "${programs[@]}"; do
      kib=$(tr ' ' '\n' <<<"${peak[$program]}" | grep . | median)
      program_row "$program" "W3 mount's peak memory, MiB" all "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" \
        "< $(awk -v k="$bound_kib" 'BEGIN { printf "%.1f", k / 1024 }') (list + 16 B a line + table + 64 B an entry + 16 MiB)"
      [ "$program" = "$mvdat" ] && verdict "$kib" "$bound_kib" "W3 mount memory"
    done
    for program in "${programs[@]}"; do
      kib=$(tr ' ' '\n' <<<"${held[$program]}" | grep . | median)
      program_row "$program" "W3 server's memory while mounted, bytes an entry" all \
        "$(awk -v k="$kib" -v n="${w3[0]}" 'BEGIN { printf "%.1f", k * 1024 / n }')" \
        "$(awk -v k="$kib" 'BEGIN { printf "%.1f MiB in all", k / 1024 }')"
    done
  fi
  unset took held peak
done
# find on a fresh mount of W3 against find on W3's unpacked tree, all cores.
"$mvdat" unpack "$work/w3.dat" --names "$work/w3.list" -o "$work/tree" 2>/dev/null
declare -A found=()
found_tree=()
for ((r = 0; r <= runs; r++)); do
  for program in "${programs[@]}"; do
    mount_fresh all "$program" "$work/w3.dat" "$work/w3.list"
    t=$(seconds find "$m")
    if [ "$(find "$m" | wc -l)" != "$(find "$work/tree" | wc -l)" ]; then
      echo "bench-mount.sh: the mount and the unpacked tree hold different counts" >&2
      exit 1
    fi
    unmount
    [ $r -gt 0 ] && found[$program]+="$t "
  done
  t=$(seconds find "$work/tree")
  [ $r -gt 0 ] && found_tree+=("$t")
done
find_tree=$(printf '%s\n' "${found_tree[@]}" | median)
find_mine=$(tr ' ' '\n' <<<"${found[$mvdat]}" | grep . | median)
find_theirs=-
[ -n "$before" ] && find_theirs=$(tr ' ' '\n' <<<"${found[$before]}" | grep . | median)
row "W3 mounted, find" all "$find_mine" "$find_theirs" "$find_tree" "$(ratio "$find_mine" "$find_tree")" \
  "$(ratio "$find_theirs" "$find_tree")" "< 5 s"
verdict "$find_mine" 5 "W3 find on the mount"
rm -rf "$work/tree"

tree_line=$("$bin/unpack_tree_bench" "$work/w3.dat" "$work/w3.list" "$([ $smoke -eq 1 ] && echo 1 || echo 7)" | tail -1)
row "W3 tree alone (unpack_tree_bench)" all - - - - - "$tree_line"
