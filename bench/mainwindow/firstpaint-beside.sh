#!/usr/bin/env bash
# The window's first paint, from two builds in turn: the one to measure and a
# baseline (an earlier version's build, in a tree of its own), alternately,
# the load read before each run. Each build is started as a user starts it
# without a scene, inside a private X server and a private sound server, with
# bench_loopwatch preloaded (any build takes it), and ended after a few
# seconds. The longest stretch of the GUI thread's own processor time between
# two turns of its event loop in those seconds (longest_cpu_ms) is the
# window's first paint, the longest piece of work of a start; beside it, the
# longest gap of the loop (longest_ms). Then the medians of both builds and
# their ratios new / baseline (lower is better).
#   bench/mainwindow/firstpaint-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 9) changes the run; BUSY=N runs it beside N busy loops of a
# session of their own (as open-beside.sh does), stopped on exit.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BASELINE_BUILD [BUILD]" >&2; exit 1; }
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-9}"
BUSY="${BUSY:-0}"
source "$ROOT/bench/support/watchedwindows.sh" /tmp/quillmere-firstpaint

# "name value" lines of one start: $1 build, $2 which.
start_run() {
  local home="$RUNTIME/home-$2"
  rm -rf "$home"; mkdir -p "$home/config/Quillmere"
  printf '[Preferences]\nShowVideoTutorialsOnStartup=false\n' >"$home/config/Quillmere/Quillmere.conf"
  rm -f "$RUNTIME/$2.watch"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    LD_PRELOAD="$WATCH" QUILLMERE_LOOPWATCH_OUT="$RUNTIME/$2.watch" QUILLMERE_LOOPWATCH_SECONDS=3 \
    "$1/source/app/quillmere" >"$RUNTIME/$2.log" 2>&1 &
  PID=$!
  for _ in $(seq 100); do
    [ -s "$RUNTIME/$2.watch" ] && break
    sleep 0.2
  done
  awk '$1 == "longest_cpu_ms" || $1 == "longest_ms"' "$RUNTIME/$2.watch" 2>/dev/null || true
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=""
}

echo "new $BUILD, baseline $BASELINE; $ROUNDS round(s) beside $BUSY busy loop(s)"
alternate start_run
medians longest_cpu_ms longest_ms
