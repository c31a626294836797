# Sourced by the scripts that need a display server.
#   start_virtual_display DIR   starts Xvfb on a display it picks itself and
#                               exports DISPLAY; its log goes to DIR
#   stop_virtual_display        ends it (safe to call when none was started)
# Returns non-zero when the server cannot start: a check that cannot run is a
# failed check.

xvfb_pid=""

start_virtual_display() {
  local scratch=$1
  command -v Xvfb >/dev/null || {
    echo "falta Xvfb (bash scripts/install_deps.sh)" >&2
    return 1
  }
  # The server picks a free display itself and writes its number to fd 3:
  # nothing else can take that display between choosing and starting.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb no arrancó: $(cat "$scratch/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  if [[ ! -s $scratch/display ]]; then
    echo "Xvfb no dio su número de pantalla" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$scratch/display")"
}

stop_virtual_display() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
