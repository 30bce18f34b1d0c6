# Sourced by the scripts that run the program or its tests headless.
# start_headless PREFIX makes a private runtime folder (RUNTIME, named
# PREFIX.XXXXXX), starts a private X server (software OpenGL, its log in
# RUNTIME) and a private sound server (scripts/sound-server.sh) there, and
# exports what a Qt program needs to use both (HEADLESS_SCREEN gives another
# screen than 1920x1080x24); SOUND_SERVER_PID is the sound
# server's process. Both stop, and the folder goes, when the script exits.
# It returns 1, having said why, when either does not start.
XVFB_PID=""
SOUND_SERVER_PID=""
stop_headless() {
  [ -n "$SOUND_SERVER_PID" ] && kill "$SOUND_SERVER_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${RUNTIME:-}" ] && rm -rf "$RUNTIME"
}

start_headless() {
  RUNTIME="$(mktemp -d "$1.XXXXXX")"
  chmod 700 "$RUNTIME"
  trap stop_headless EXIT
  local dir="$RUNTIME"
  # X server: let Xvfb pick a free display number and report it. Two
  # servers starting at once may pick the same one, and one of them gives
  # up: it is started again. It never resets when its last client goes: a
  # test connecting while it did was refused, which few tests at a time
  # (a machine of two cores) made likely.
  local number=""
  for _ in 1 2 3 4 5; do
    exec {DISPLAYFD}<> <(:)
    Xvfb -displayfd "$DISPLAYFD" -screen 0 "${HEADLESS_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
         +extension GLX >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      if read -t 0.1 -u "$DISPLAYFD" number; then break; fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
    done
    [ -n "$number" ] && break
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; return 1
  fi
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY

  # Sound server: its own runtime folder, a null sink as the default output.
  export XDG_RUNTIME_DIR="$dir"
  source "$(dirname "${BASH_SOURCE[0]}")/sound-server.sh"
  start_sound_server "$dir" || return 1

  export LIBGL_ALWAYS_SOFTWARE=1
  export QT_QPA_PLATFORM=xcb
}
