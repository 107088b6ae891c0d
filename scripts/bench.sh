#!/usr/bin/env bash
# bench.sh: builds in Release, makes the seeded workloads and times mvdat against the tools a
# user would otherwise reach for (tar, cp), on a tmpfs and on the working disk.
#   bash scripts/bench.sh [--smoke] [--runs N] [FOLDER...]
# Each figure is the median of N runs (default 5) after a warm-up, the two tools alternating.
# With no FOLDER: /dev/shm when it is a tmpfs, and build/bench-work on the working disk.
# --smoke: small workloads, one run, the first folder only: seconds, for CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

smoke=0
runs=5
folders=()
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1 ;;
    --runs) runs=$2; shift ;;
    -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "bench.sh: unknown option $1" >&2; exit 2 ;;
    *) folders+=("$1") ;;
  esac
  shift
done

cd "$root"
bash scripts/setup.sh --dev
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${JOBS:-$(nproc)}" >/dev/null
bin=$root/build/bench/bin

# The type of the file system that holds a folder, or "unknown" where findmnt cannot tell (in
# a chroot without a mount table, say): the benchmark still runs there.
fs_type() {
  local type
  type=$(findmnt -no FSTYPE -T "$1" 2>/dev/null | head -1) || true
  echo "${type:-unknown}"
}

# The folder of the benchmark under way, global so that the exit trap still sees it when a
# failure ends the script inside bench_folder.
work=
trap '[ -z "$work" ] || rm -rf "$work"' EXIT

if [ ${#folders[@]} -eq 0 ]; then
  [ "$(fs_type /dev/shm)" = tmpfs ] && folders+=(/dev/shm)
  mkdir -p "$root/build/bench-work"
  folders+=("$root/build/bench-work")
  [ $smoke -eq 1 ] && folders=("${folders[0]}")
fi

if [ $smoke -eq 1 ]; then
  runs=1
  w1=(2000 40); w2=(4 4194304); w3=(20000 19000)
else
  w1=(100000 2000); w2=(4 268435456); w3=(1048575 1000000)
fi
cores=$(nproc)

# core_set N: the last N cores, which take fewer of the system's interrupts than the first.
core_set() { echo "$((cores - $1))-$((cores - 1))"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed PREPARE COMMAND...: runs PREPARE untimed (and lets the disk settle), then COMMAND with
# its output dropped; prints "SECONDS PEAK_KIB".
timed() {
  eval "$1"
  sync
  shift
  local err
  err=$(mktemp)
  if ! "$bin/run_timed" "$@" >/dev/null 2>"$err"; then
    echo "bench.sh: failed: $*" >&2
    cat "$err" >&2
    rm -f "$err"
    exit 1
  fi
  tail -1 "$err"
  rm -f "$err"
}

# compare LABEL GOAL PREPARE_OURS "OURS" PREPARE_ANCHOR "ANCHOR" ANCHOR_NAME: one row of the table.
# Sets our_s, our_kib and anchor_s for the goal checks.
compare() {
  local label=$1 goal=$2 prep_ours=$3 ours=$4 prep_anchor=$5 anchor=$6 anchor_name=$7
  local t_ours=() m_ours=() t_anchor=() r line
  for ((r = 0; r <= runs; r++)); do
    line=$(timed "$prep_ours" $ours) || exit 1
    if [ $r -gt 0 ]; then t_ours+=("${line% *}"); m_ours+=("${line#* }"); fi
    if [ -n "$anchor" ]; then
      line=$(timed "$prep_anchor" $anchor) || exit 1
      [ $r -gt 0 ] && t_anchor+=("${line% *}")
    fi
  done
  our_s=$(printf '%s\n' "${t_ours[@]}" | median)
  our_kib=$(printf '%s\n' "${m_ours[@]}" | median)
  anchor_s=-
  local ratio=-
  if [ -n "$anchor" ]; then
    anchor_s=$(printf '%s\n' "${t_anchor[@]}" | median | xargs printf '%.3f')
    ratio=$(awk -v a="$our_s" -v b="$anchor_s" 'BEGIN { printf "%.2f", a / b }')
  fi
  row "$label" "$(printf '%.3f' "$our_s")" "$anchor_name" "$anchor_s" "$ratio" \
    "$(awk -v k="$our_kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$goal"
}

row() { printf '| %-24s | %8s | %-10s | %8s | %5s | %8s | %s\n' "$@"; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
verdict() { if within "$1" "$2"; then echo "  -> met: $3"; else echo "  -> NOT met: $3"; fi; }
file_mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }


# Both tools must have made the same tree: a benchmark of a wrong result measures nothing.
same_tree() {
  if ! diff -r "$1" "$2" >/dev/null; then
    echo "bench.sh: mvdat and the anchor made different trees ($1, $2)" >&2
    exit 1
  fi
}

# window_bench BASE OPTION...: scripts/bench-window.sh on BASE.dat and BASE.list; prints its figures.
window_bench() {
  local base=$1 out
  shift
  if ! out=$(bash "$root/scripts/bench-window.sh" "$@" "$base.dat" "$base.list" 2>"$base.log"); then
    echo "bench.sh: failed: scripts/bench-window.sh $* $base.dat $base.list" >&2
    cat "$base.log" >&2
    exit 1
  fi
  echo "$out"
}

# w6_rows NAME FILES FOLDERS RATIO: the window program and mvdat.exe against the bare loop under
# Wine on a tree of FILES files in FOLDERS folders, judged against RATIO x the loop. On a few
# hundred files the fixed costs of a run (starting mvdat.exe, the box appearing) set the ratio,
# so the smoke run judges nothing.
w6_rows() {
  local name=$1 files=$2 folders=$3 ratio=$4 out window_s exe_s floor_s program seconds
  local goal="ratio <= $ratio, all under Wine" where="in $folders"
  [ "$folders" = 1 ] && where="in 1 folder"
  [ $smoke -eq 1 ] && goal="(smoke: fixed costs dominate)"
  "$bin/make_workload" tree "$work/$name" "$files" "$folders"
  rm -f "$work/$name.tar"
  out=$(window_bench "$work/$name" --runs "$runs" --floor)
  window_s=$(sed -n 's/^window-seconds: //p' <<<"$out")
  exe_s=$(sed -n 's/^mvdat-seconds: //p' <<<"$out")
  floor_s=$(sed -n 's/^floor-seconds: //p' <<<"$out")
  for program in window mvdat.exe; do
    seconds=$window_s
    [ $program = window ] || seconds=$exe_s
    row "W6 $program $files $where" "$(printf '%.3f' "$seconds")" "bare loop" "$(printf '%.3f' "$floor_s")" \
      "$(awk -v a="$seconds" -v b="$floor_s" 'BEGIN { printf "%.2f", a / b }')" - "$goal"
    [ $smoke -eq 1 ] || verdict "$seconds" "$(awk -v b="$floor_s" -v r="$ratio" 'BEGIN { print r * b }')" \
      "W6 $program ratio, $where"
  done
  rm -f "$work/$name".*
}

bench_folder() {
  local base=$1 fs
  work=$(mktemp -d "$base/mv-bench.XXXXXX")
  fs=$(fs_type "$work")
  local mvdat="$bin/mvdat" make="$bin/make_workload"
  # Each tool's output goes before its own run; the other's stays for the comparison of trees.
  local clean="rm -rf '$work/o'" clean_anchor="rm -rf '$work/t' '$work/c'"
  echo
  echo "== $work ($fs), $cores cores, median of $runs after a warm-up; $(date -u '+%Y-%m-%d %H:%M UTC')"
  row workload "mvdat s" anchor "anchor s" ratio "peak MiB" goal
  row ------------------------ -------- ---------- -------- ----- -------- ----

  # W1 with its table in hash order, as a real archive's: on all cores, then on 4, 2 and 1
  # (where the machine has more), each against tar on the same cores and against the floor
  # (bench/floor.c) with as many threads; then once with the table in path order.
  "$make" tree "$work/w1" "${w1[@]}"
  local set n label counts=("$cores")
  for n in 4 2 1; do [ "$n" -lt "$cores" ] && counts+=("$n"); done
  for n in "${counts[@]}"; do
    set=$(core_set "$n")
    label="W1 ${w1[0]} files, $n core$([ "$n" = 1 ] || echo s)"
    [ "$n" = "$cores" ] && label="W1 ${w1[0]} files 1-8 KiB"
    local goal="(measured)"
    [ "$n" = "$cores" ] && goal="ratio <= 0.5"
    [ "$n" = 2 ] && goal="ratio <= 0.8"
    compare "$label" "$goal" "$clean" \
      "taskset -c $set $mvdat unpack $work/w1.dat --names $work/w1.list -o $work/o" \
      "$clean_anchor; mkdir '$work/t'" "taskset -c $set tar -xf $work/w1.tar -C $work/t" "tar -xf"
    [ "$n" = "$cores" ] && verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 0.5 * b }')" "W1 ratio, $n cores"
    [ "$n" = 2 ] && verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 0.8 * b }')" "W1 ratio, 2 cores"
    local ours_s=$our_s
    compare "W1 floor, $n threads" "(the floor)" "rm -rf '$work/f'" \
      "taskset -c $set $bin/floor $work/w1.dat $work/w1.paths $work/f $n" "" "" "-"
    local floor_s=$our_s
    row "W1 $n cores / floor" "$(printf '%.3f' "$ours_s")" floor "$(printf '%.3f' "$floor_s")" \
      "$(awk -v a="$ours_s" -v b="$floor_s" 'BEGIN { printf "%.2f", a / b }')" - \
      "$([ "$n" = 1 ] && echo "ratio <= 1.1" || echo "ratio <= 1.3")"
    verdict "$ours_s" "$(awk -v b="$floor_s" -v n="$n" 'BEGIN { print (n == 1 ? 1.1 : 1.3) * b }')" "W1 against the floor, $n cores"
    same_tree "$work/o" "$work/t"
    same_tree "$work/f" "$work/t"
    rm -rf "$work/f"
  done
  "$make" tree "$work/w1p" "${w1[@]}" path
  compare "W1 table in path order" "(measured)" "$clean" \
    "$mvdat unpack $work/w1p.dat --names $work/w1p.list -o $work/o" \
    "$clean_anchor; mkdir '$work/t'" "tar -xf $work/w1p.tar -C $work/t" "tar -xf"
  same_tree "$work/o" "$work/t"
  rm -f "$work"/w1p.*
  rm -rf "$work"/w1.* "$work/o" "$work/t"

  "$make" large "$work/w2" "${w2[@]}"
  compare "W2 ${w2[0]} x $((w2[1] >> 20)) MiB" "ratio <= 1.05" "$clean" \
    "$mvdat unpack $work/w2.dat --names $work/w2.list -o $work/o" \
    "$clean_anchor" "cp $work/w2.dat $work/c" "cp"
  verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 1.05 * b }')" "W2 ratio"
  local list_mib
  list_mib=$(file_mib "$work/w2.list")
  row "W5 peak memory of W2" - - - - "$(awk -v k="$our_kib" 'BEGIN { printf "%.1f", k / 1024 }')" "< list ($list_mib) + 16 MiB"
  verdict "$our_kib" "$(awk -v l="$list_mib" 'BEGIN { print (l + 16) * 1024 }')" "W5 memory"
  # repack: nothing changed, so every byte comes from the original (the system copies ranges of
  # 64 KiB and more, as cp does). repack puts the new archive on the disk (fsync) before it
  # takes its name, so it is timed against cp and against cp followed by sync of the copy;
  # then against W2's unpacked tree, where each file is compared with its entry first.
  mkdir -p "$work/none"
  printf '#!/bin/sh\ncp "$1" "$2" && sync "$2"\n' >"$work/cp-sync"
  chmod +x "$work/cp-sync"
  local repack_w2="$mvdat repack $work/w2.dat $work/none -o $work/r.dat --names $work/w2.list"
  compare "repack W2 unchanged" "ratio <= 1.2" "rm -f '$work/r.dat'" "$repack_w2" "$clean_anchor" "cp $work/w2.dat $work/c" "cp"
  verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 1.2 * b }')" "repack W2 ratio against cp"
  cmp -s "$work/w2.dat" "$work/r.dat" || { echo "bench.sh: repack changed the unchanged W2" >&2; exit 1; }
  compare "repack W2 unchanged" "ratio <= 1.2" "rm -f '$work/r.dat'" "$repack_w2" "$clean_anchor" \
    "$work/cp-sync $work/w2.dat $work/c" "cp + sync"
  verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 1.2 * b }')" "repack W2 ratio against cp + sync"
  compare "repack W2 vs its tree" "(measured)" "rm -f '$work/r.dat'" \
    "$mvdat repack $work/w2.dat $work/o -o $work/r.dat --names $work/w2.list" \
    "$clean_anchor" "cp $work/w2.dat $work/c" "cp"
  rm -rf "$work"/w2.* "$work/o" "$work/c" "$work/r.dat" "$work/none" "$work/cp-sync"

  "$make" empties "$work/w3" "${w3[@]}"
  list_mib=$(file_mib "$work/w3.list")
  local lines
  lines=$(wc -l <"$work/w3.list")
  compare "names: load+index ${lines}" "< 0.5 s" "" "$mvdat lookup --names $work/w3.list 00000000" "" "" "-"
  verdict "$our_s" 0.5 "load+index time"
  verdict "$our_kib" "$(awk -v l="$list_mib" -v n="$lines" 'BEGIN { print (l + 32) * 1024 + n * 16 / 1024 }')" \
    "load+index memory < list ($list_mib MiB) + 16 B/line + 32 MiB"
  # The same lines as written on Linux (LF) and on old Macs (CR): as fast as the CR LF list.
  local crlf_s=$our_s kind
  tr -d '\r' <"$work/w3.list" >"$work/w3-lf.list"
  tr -d '\n' <"$work/w3.list" >"$work/w3-cr.list"
  for kind in lf cr; do
    compare "names: ${kind^^} breaks" "< 0.5 s, <= 1.2 x CR LF" "" \
      "$mvdat lookup --names $work/w3-$kind.list 00000000" "" "" "-"
    verdict "$our_s" "$(awk -v b="$crlf_s" 'BEGIN { v = 1.2 * b; print (v < 0.5) ? v : 0.5 }')" \
      "${kind^^} list load+index within 20% of CR LF and < 0.5 s"
  done
  rm -f "$work/w3-lf.list" "$work/w3-cr.list"
  compare "W3 list ${w3[0]}" "< 1 s" "" "$mvdat list $work/w3.dat --names $work/w3.list" "" "tar -tf $work/w3.tar" "tar -tf"
  verdict "$our_s" 1 "W3 list time"
  verdict "$our_kib" "$(awk -v l="$list_mib" 'BEGIN { print (l + 48) * 1024 }')" "W3 list memory < list ($list_mib MiB) + 48 MiB"
  compare "W3 unpack ${w3[0]} empty" "ratio <= 0.8" "$clean" \
    "$mvdat unpack $work/w3.dat --names $work/w3.list -o $work/o" \
    "$clean_anchor; mkdir '$work/t'" "tar -xf $work/w3.tar -C $work/t" "tar -xf"
  verdict "$our_s" "$(awk -v b="$anchor_s" 'BEGIN { print 0.8 * b }')" "W3 unpack ratio"
  verdict "$our_kib" "$(awk -v l="$list_mib" 'BEGIN { print (l + 48) * 1024 }')" "W3 unpack memory < list ($list_mib MiB) + 48 MiB"
  same_tree "$work/o" "$work/t"
  # W4 and W6 run the Windows programs under Wine.
  local windows_skip=""
  if [ ! -x "$root/build/windows/bin/MVDATUnpacker.exe" ]; then
    windows_skip="skipped: no window build (build/windows/bin/MVDATUnpacker.exe)"
  elif ! command -v wine >/dev/null; then
    windows_skip="skipped: no wine"
  fi
  if [ -n "$windows_skip" ]; then
    row "W4 window under Wine" - - - - - "$windows_skip"
    row "W6 one folder, Wine" - - - - - "$windows_skip"
  else
    # W1's tree, the window program against mvdat.exe, both under Wine; a tiny one for the smoke run.
    local w4=("${w1[@]}") w4_out window_s exe_s
    [ $smoke -eq 1 ] && w4=(200 4)
    "$make" tree "$work/w4" "${w4[@]}"
    rm -f "$work/w4.tar"
    w4_out=$(window_bench "$work/w4" --runs "$runs")
    window_s=$(sed -n 's/^window-seconds: //p' <<<"$w4_out")
    exe_s=$(sed -n 's/^mvdat-seconds: //p' <<<"$w4_out")
    row "W4 window ${w4[0]} files" "$(printf '%.3f' "$window_s")" mvdat.exe "$(printf '%.3f' "$exe_s")" \
      "$(sed -n 's/^ratio: //p' <<<"$w4_out")" - "ratio <= 1.5, both under Wine"
    verdict "$window_s" "$(awk -v b="$exe_s" 'BEGIN { print 1.5 * b }')" "W4 ratio"
    rm -f "$work"/w4.*

    # Many files in one folder, where Wine's cost of a name that is not found grows with the
    # folder: both programs against the floor, a bare CreateFileA, WriteFile, CloseHandle loop.
    # Then the same in 300 folders, the table in hash order: consecutive entries go to folders
    # all over the tree, so each entry's folder is one the walk opened long before.
    if [ $smoke -eq 1 ]; then
      w6_rows w6 300 1 1.5
      w6_rows w6f 300 3 1.3
    else
      w6_rows w6 20000 1 1.5
      w6_rows w6f 30000 300 1.3
    fi
  fi
  rm -rf "$work"
  work=

  # The mount's rows, with workloads of their own in the same folder.
  local smoke_flag=()
  [ $smoke -eq 1 ] && smoke_flag=(--smoke)
  bash "$root/scripts/bench-mount.sh" --runs "$runs" "${smoke_flag[@]}" "$base"
}

# Glob matching: "*a" 30,000 times then "b" (60,000 stars) against Names of "a"s, which no
# matcher that backtracks finishes; the compile of the pattern once, and each match.
glob_rows() {
  echo
  echo "== --only patterns (bench/glob_bench), time per call; $(date -u '+%Y-%m-%d %H:%M UTC')"
  local name t unit ms goal
  while IFS=, read -r name _ t _ unit _; do
    name=${name//\"/}
    name=${name#BM_}
    ms=$(awk -v t="$t" -v u="$unit" 'BEGIN { printf "%.4f", u == "ms" ? t : u == "us" ? t / 1000 : t / 1e6 }')
    goal=10
    [ "$name" = Compile ] && goal=50
    row "glob $name" "$ms ms" - - - - "< $goal ms"
    verdict "$ms" "$goal" "glob $name under $goal ms"
  done < <("$bin/glob_bench" --benchmark_format=csv 2>/dev/null | grep '^"BM_')
}
glob_rows

# guess's search (bench/guess_bench, {dir}{word}{num}{ext} against 10,000 targets): names a
# second of the clock and of processor time, for each unit of the search's inner loop that the
# processor has, on 1, 2 and all cores (the last cores). The smoke run takes the widest unit on
# all cores once.
guess_rows() {
  echo
  echo "== guess search (bench/guess_bench), names a second, median of $runs; $(date -u '+%Y-%m-%d %H:%M UTC'); load $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '| %-10s | %5s | %12s | %22s |\n' unit cores "names/s" "names a processor second"
  local units=(scalar avx2 avx512) widest=scalar unit n line clock processor
  for unit in "${units[@]}"; do
    "$bin/guess_bench" 1 --runs 1 --search-only --threads-only --unit "$unit" >/dev/null 2>&1 && widest=$unit
  done
  [ $smoke -eq 1 ] && units=("$widest")
  for unit in "${units[@]}"; do
    "$bin/guess_bench" 1 --runs 1 --search-only --threads-only --unit "$unit" >/dev/null 2>&1 || continue
    for n in 1 2 "$cores"; do
      [ $smoke -eq 1 ] && [ "$n" != "$cores" ] && continue
      [ "$n" -gt "$cores" ] && continue
      line=$(taskset -c "$(core_set "$n")" "$bin/guess_bench" "$n" --runs "$runs" --search-only --threads-only \
        --unit "$unit" | tail -1)
      clock=$(sed -E 's/.*search ([0-9.e+]+) names.*/\1/' <<<"$line")
      processor=$(sed -E 's/.*, ([0-9.e+]+) a processor second.*/\1/' <<<"$line")
      printf '| %-10s | %5s | %12s | %22s |\n' "$unit" "$n" "$clock" "$processor"
      if [ "$unit" = "$widest" ] && [ "$n" = "$cores" ] && [ "$cores" -ge 15 ]; then
        if awk -v r="$clock" 'BEGIN { exit !(r >= 1.2e11) }'; then
          echo "  -> met: at least 1.2 x 10^11 names a second on $cores cores"
        else
          echo "  -> NOT met: at least 1.2 x 10^11 names a second on $cores cores"
        fi
      fi
    done
  done
}
guess_rows

for folder in "${folders[@]}"; do bench_folder "$folder"; done
