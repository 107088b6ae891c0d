#!/usr/bin/env bash
# run-window.sh: builds the Windows release folder and starts the window program from it under
# Wine, on the X display in DISPLAY. With --virtual it runs on a virtual display instead and
# saves a screenshot of it after a few seconds (build/windows/window.png), then ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --dev
[ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
cmake --build --preset windows --target release >/dev/null
program=build/windows/release/MVDATUnpacker.exe

if [ "${1:-}" != "--virtual" ]; then
  source scripts/wine-env.sh
  if [ -z "${DISPLAY:-}" ]; then
    echo "run-window: no X display (DISPLAY is empty); use --virtual for a screenshot instead" >&2
    exit 1
  fi
  exec wine "$program"
fi

# A prefix of its own, so that ending its wineserver touches no other Wine program.
export WINEPREFIX="$PWD/build/wineprefix-window"
source scripts/wine-env.sh
source scripts/virtual-display.sh
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display "$work" || { echo "run-window: Xvfb did not start" >&2; exit 1; }
wine explorer /desktop=mvwindow,1024x768 "$program" >/dev/null 2>&1 &
sleep 8
import -window root build/windows/window.png
echo "run-window: screenshot in build/windows/window.png"
