#!/usr/bin/env bash
# bench-window.sh: times the window program against mvdat.exe, both under Wine, on one archive
# and name list, into the same file system.
#   bash scripts/bench-window.sh [--runs N] [--floor] ARCHIVE LIST
# The window runs on a virtual X display, driven by tests/e2e's driver: its time counts from
# pressing Open until "DAT Archive Successfully Unpacked." shows. mvdat.exe's counts its whole
# `mvdat.exe unpack ARCHIVE --names LIST -o OUT` under Wine. Each is the median of N runs
# (default 3), the programs alternating; the trees they make are compared once. Prints
#   window-seconds: S / mvdat-seconds: S / ratio: R (window / mvdat)
# --floor also times bare_write_loop.exe, which writes the same files with nothing but
# CreateFileA(CREATE_NEW), WriteFile and CloseHandle, and prints floor-seconds: S.
# MV_BENCH_WINDOW_BUILD names the windows build folder (build/windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=3
floor=0
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --floor) floor=1 ;;
    -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "bench-window.sh: unknown option $1" >&2; exit 2 ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -eq 2 ] || { echo "usage: bench-window.sh [--runs N] [--floor] ARCHIVE LIST" >&2; exit 2; }
archive=$(realpath "${args[0]}")
list=$(realpath "${args[1]}")

cd "$root"
build="${MV_BENCH_WINDOW_BUILD:-build/windows}"
[ -f "$build/build.ninja" ] || cmake --preset windows >/dev/null
cmake --build "$build" --target MVDATUnpacker mvdat mv_e2e_driver bare_write_loop >/dev/null
bin=$(realpath "$build/bin")

# The window unpacks beside the archive, into a folder named after it; mvdat.exe's output and
# the driver's scratch copy of the program sit beside it too, on the same file system.
window_out="${archive%.*}"
mvdat_out="$window_out-mvdat"
floor_out="$window_out-floor"
work=$(mktemp -d "$(dirname "$archive")/window-bench.XXXXXX")

# A prefix of its own, so that ending its wineserver never touches other Wine programs.
export WINEPREFIX="${MV_BENCH_WINDOW_WINEPREFIX:-$root/build/wineprefix-bench-window}"
source scripts/wine-env.sh
source scripts/virtual-display.sh

cleanup() {
  wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work" "$window_out" "$mvdat_out" "$floor_out"
}
trap cleanup EXIT

start_virtual_display "$work" || { echo "bench-window.sh: Xvfb did not start" >&2; exit 1; }
# One server for every run, so that no run pays for starting it.
wineserver -p

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

window_run() {
  rm -rf "$window_out" "$work/time-unpack"
  sync
  local log="$work/driver.log" seconds
  # The driver bounds its own wait for the unpack (30 minutes); this bounds the rest.
  timeout 2100 wine explorer /desktop=mvbench,1024x768 "$(winpath "$bin/mv_e2e_driver.exe")" \
    --bin "$(winpath "$bin")" --work "$(winpath "$work")" \
    --time-unpack "$(winpath "$archive")" --names "$(winpath "$list")" 2>/dev/null | tr -d '\r' >"$log" || true
  seconds=$(sed -n 's/^window-unpack-seconds: \([0-9.]*\)$/\1/p' "$log")
  if [ -z "$seconds" ]; then
    echo "bench-window.sh: the window run gave no time:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "$seconds"
}

mvdat_run() {
  rm -rf "$mvdat_out"
  sync
  local start end
  start=$(now)
  if ! wine "$bin/mvdat.exe" unpack "$(winpath "$archive")" --names "$(winpath "$list")" \
    -o "$(winpath "$mvdat_out")" >"$work/mvdat.log" 2>&1; then
    echo "bench-window.sh: mvdat.exe unpack failed:" >&2
    cat "$work/mvdat.log" >&2
    exit 1
  fi
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

floor_run() {
  rm -rf "$floor_out"
  sync
  local start end
  start=$(now)
  if ! wine "$bin/bare_write_loop.exe" "$(winpath "$archive")" "$(winpath "$work/listing.tsv")" \
    "$(winpath "$floor_out")" >"$work/floor.log" 2>&1; then
    echo "bench-window.sh: bare_write_loop.exe failed:" >&2
    cat "$work/floor.log" >&2
    exit 1
  fi
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

if [ $floor -eq 1 ]; then
  # The entries' names and ranges, in table order, as the unpack finds them.
  wine "$bin/mvdat.exe" list "$(winpath "$archive")" --names "$(winpath "$list")" >"$work/listing.tsv"
fi

same_tree() {
  if ! diff -r "$1" "$2" >/dev/null; then
    echo "bench-window.sh: $3 made different trees ($1, $2)" >&2
    exit 1
  fi
}

t_window=()
t_mvdat=()
t_floor=()
for ((r = 1; r <= runs; r++)); do
  seconds=$(window_run)
  t_window+=("$seconds")
  seconds=$(mvdat_run)
  t_mvdat+=("$seconds")
  report="run $r: window ${t_window[-1]} s, mvdat.exe ${t_mvdat[-1]} s"
  if [ $floor -eq 1 ]; then
    seconds=$(floor_run)
    t_floor+=("$seconds")
    report+=", bare loop ${t_floor[-1]} s"
  fi
  echo "$report" >&2
  if [ "$r" -eq 1 ]; then
    same_tree "$window_out" "$mvdat_out" "the window and mvdat.exe"
    [ $floor -eq 0 ] || same_tree "$floor_out" "$mvdat_out" "the bare loop and mvdat.exe"
  fi
done

window_s=$(printf '%s\n' "${t_window[@]}" | median)
mvdat_s=$(printf '%s\n' "${t_mvdat[@]}" | median)
echo "window-seconds: $window_s"
echo "mvdat-seconds: $mvdat_s"
awk -v a="$window_s" -v b="$mvdat_s" 'BEGIN { printf "ratio: %.2f\n", a / b }'
[ $floor -eq 0 ] || echo "floor-seconds: $(printf '%s\n' "${t_floor[@]}" | median)"
