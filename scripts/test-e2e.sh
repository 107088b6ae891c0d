#!/usr/bin/env bash
# End-to-end tests of the window program: MVDATUnpacker.exe runs under Wine on a virtual X
# display and tests/e2e's driver uses it as a person would. Ends with "N passed, M failed"
# and a non-zero status on any failure.
#
# MV_E2E_BUILD names the windows build folder to take the programs from (build/windows).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --dev

build="${MV_E2E_BUILD:-build/windows}"
[ -f "$build/build.ninja" ] || cmake --preset windows >/dev/null
cmake --build "$build" --target MVDATUnpacker mvdat mv_e2e_driver release

bin="$build/bin"
work="$build/e2e-work"
shots="$build/e2e-screenshots"
log="$build/e2e.log"
links="$build/e2e-links"
release="$build/e2e-release"
rm -rf "$work" "$shots" "$links" "$release"
mkdir -p "$work" "$shots" "$links/outside" "$links/links" "$release"
# The release zip, unpacked as a user does, for the scenario that starts the programs from it.
zip=$(realpath "$(ls "$build"/MVDATUnpacker-*-win32.zip)")
(cd "$release" && cmake -E tar xf "$zip")
# The folder-link scenario's output folder holds Data, a link to a folder outside it.
ln -s ../outside "$links/links/Data"

# A prefix of its own, so that ending its wineserver never touches other Wine programs.
export WINEPREFIX="${MV_E2E_WINEPREFIX:-$PWD/build/wineprefix-e2e}"
source scripts/wine-env.sh
source scripts/virtual-display.sh

cleanup() {
  wineserver -k 2>/dev/null || true
  stop_virtual_display
  rm -f "$work/.display"
}
trap cleanup EXIT

start_virtual_display "$work" || { echo "e2e: Xvfb did not start"; echo "e2e: 0 passed, 1 failed"; exit 1; }

echo "e2e: screenshots go to $shots"
# One virtual desktop holds the program, its dialogs and the driver, so that focus and the
# foreground window behave as on a Windows desktop with nobody else at it.
timeout 540 wine explorer /desktop=mve2e,1024x768 "$(winpath "$bin/mv_e2e_driver.exe")" \
  --bin "$(winpath "$bin")" --mvdat "$(winpath "$bin/mvdat.exe")" \
  --work "$(winpath "$work")" --shots "$(winpath "$shots")" --links "$(winpath "$links")" \
  --release "$(winpath "$release")" "$@" 2>/dev/null | tr -d '\r' | tee "$log" || true

summary=$(grep -E '^e2e: [0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
if [ -z "$summary" ]; then
  echo "e2e: the driver ended without a result (see $log)"
  echo "e2e: 0 passed, 1 failed"
  exit 1
fi
[[ "$summary" =~ ^e2e:\ ([0-9]+)\ passed,\ 0\ failed$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ]
