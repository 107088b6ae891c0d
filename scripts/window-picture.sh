#!/usr/bin/env bash
# window-picture.sh: the README's picture of the window program (docs/window.png): the release
# folder's MVDATUnpacker.exe under Wine on a virtual display, the bundled sample opened through
# File > Open and unpacked, a Name typed into the hash field, and the window cut out of the
# screen. It drives the window by pointer and keys on a clock, as a person would; it is no test.
#   window-picture.sh [OUTPUT.png]    (default docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/window.png}")
[ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
cmake --build --preset windows --target release >/dev/null

# A prefix of its own, so that ending its wineserver touches no other Wine program.
export WINEPREFIX="$PWD/build/wineprefix-picture"
source scripts/wine-env.sh
source scripts/virtual-display.sh
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -rf "$work"
}
trap cleanup EXIT
cp -r build/windows/release "$work/app"
cp examples/sample.dat "$work/sample.dat"
start_virtual_display "$work" || { echo "window-picture: Xvfb did not start" >&2; exit 1; }
wine explorer /desktop=mvpicture,800x560 "$(winpath "$work/app/MVDATUnpacker.exe")" >/dev/null 2>&1 &
sleep 10                        # Wine starts, the window opens
# Wine's virtual desktop is one X window: the program's window stands where Wine puts it in
# the desktop, the same place on every run.
left=72 top=27 width=655 height=506
at() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; sleep "$3"; }
at 16 32 1.5                    # File
at 33 53 3                      # Open...
xdotool type --delay 20 "$(winpath "$work/sample.dat")"
xdotool key Return
sleep 8                         # the unpack, then its message box
xdotool key Return
sleep 2
at 280 58 1                     # the hash field
xdotool type --delay 20 'Textures\Terrain\grass_06.dds'
sleep 2
import -window root -crop "${width}x${height}+$left+$top" +repage -colors 64 "$output"
echo "window-picture: $output"
