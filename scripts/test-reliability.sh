#!/usr/bin/env bash
# Reliability: the whole native unit suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# each fuzz target for a bounded time, then the fault, hostile-input and kill tests of mvdat.
# Runs as root (mounts for the disk-full and read-only cases) or as a user (those are skipped).
#   FUZZ_SECONDS=15 per target by default.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --dev

jobs=${JOBS:-$(nproc)}  # JOBS bounds the build and test jobs on a shared machine
fuzz_seconds=${FUZZ_SECONDS:-15}
export PYTHONDONTWRITEBYTECODE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== sanitize: build and unit tests under ASan + UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
# An interpreter without the sanitizer runtime cannot load the sanitized libMVLib.so, so the
# preset leaves out the one test that loads it through ctypes.
ASAN_OPTIONS=detect_leaks=1 ctest --preset sanitize -j "$jobs"

echo "== fuzz: each target for ${fuzz_seconds} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_name_list fuzz_unpack fuzz_hash make_fuzz_seeds
build/fuzz/bin/make_fuzz_seeds "$work/seeds"
for target in name_list unpack hash; do
  mkdir -p "$work/corpus/$target" "$work/tmp-$target"
  log="$work/fuzz_$target.log"
  if ! TMPDIR="$work/tmp-$target" build/fuzz/bin/fuzz_$target -max_total_time="$fuzz_seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus/$target" "$work/seeds/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    for crash in "$work"/crash-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$crash" ] && { echo "input that broke fuzz_$target ($crash):"; od -A d -c "$crash" | head -40; }
    done
    echo "fuzz_$target FAILED"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$target: $runs executions in ${fuzz_seconds} s ($rate per second), no crash"
done

echo "== faults and hostile input (sanitized mvdat), kills (native mvdat)"
if [ ! -x build/native/bin/mvdat ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$jobs" --target mvdat
fi
status=0
(cd tests/reliability && MVDAT="$PWD/../../build/sanitize/bin/mvdat" python3 run.py test_faults test_hostile test_safety) || status=1
(cd tests/reliability && MVDAT="$PWD/../../build/native/bin/mvdat" python3 run.py test_kill) || status=1
exit $status
