# virtual-display.sh: sourced by the scripts that show Windows programs on a display of their own.
#   start_virtual_display FOLDER   starts Xvfb on a free display number (noted in FOLDER) and
#                                  exports DISPLAY; xvfb_pid holds its process
#   stop_virtual_display           ends it (for the caller's exit trap)
#   winpath PATH                   PATH as Wine's programs name it (Z:\...)
xvfb_pid=

start_virtual_display() {
  local note="$1/.display"
  rm -f "$note"
  # Xvfb picks a free display number itself and writes it to the given descriptor.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$note" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$note" ] && break; sleep 0.1; done
  [ -s "$note" ] || return 1
  export DISPLAY=":$(cat "$note")"
}

stop_virtual_display() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }
