# wine-env.sh: sourced by scripts that run Windows programs: a private, quiet Wine prefix
# without a display unless one is given.
# The prefix lives in the repository's build folder, wherever the script is sourced from.
export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Programs started at once (tests run in parallel) make the prefix only once: the first
# takes the lock and the others wait until it is ready.
if [ ! -f "$WINEPREFIX/.mvdat-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.mvdat-ready" ]; then
      DISPLAY= wineboot --init >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.mvdat-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
