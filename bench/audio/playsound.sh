#!/usr/bin/env bash
# Runs a program beside a private sound server whose default output is a null
# sink, as the tests have it, and says the machine's load first, e.g.
#   bash bench/audio/playsound.sh build/bench/bench_playsound
# With BUSY=1 every core also spins in a loop of its own while the program
# runs (each loop ends by itself after BUSY_SECONDS, 900 by default).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
RUNTIME="$(mktemp -d /tmp/quillmere-sound.XXXXXX)"
chmod 700 "$RUNTIME"
SOUND_SERVER_PID=""
BUSY_PIDS=()
cleanup() {
  for pid in ${BUSY_PIDS[@]+"${BUSY_PIDS[@]}"}; do kill "$pid" 2>/dev/null || true; done
  [ -n "$SOUND_SERVER_PID" ] && kill "$SOUND_SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$RUNTIME"
}
trap cleanup EXIT
source "$ROOT/scripts/sound-server.sh"
start_sound_server "$RUNTIME"
if [ "${BUSY:-0}" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    timeout "${BUSY_SECONDS:-900}" sh -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
  done
  echo "$(nproc) cores kept busy"
  sleep 2
fi
uptime
"$@"
