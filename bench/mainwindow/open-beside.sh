#!/usr/bin/env bash
# The first half-minute after an open, from two builds in turn: the one to
# measure and a baseline (an earlier version's build, in a tree of its own).
# Each is started as a user starts it with a scene, inside a private X
# server and a private sound server, and left alone; its largest resident
# memory (VmHWM) and processor time (all threads) are taken 10 s and 30 s
# after its start, with its resident memory then. Beside them, the time
# from the start to a step (Right) answered on screen (bench_scenescale's
# "usable" window mode). The load is printed before each run; the medians,
# and their ratios new / baseline (lower is better for every figure), at
# the end. Through the first 20 s from the first turn of its event loop,
# its GUI thread is watched from inside (bench_loopwatch, preloaded into
# either build): how many times the loop went over a quarter and over half a
# second without turning (stalls_250, stalls_500), those gaps added up
# (stalled_ms), the longest (longest_ms), and the most processor time the
# GUI thread spent between two turns (longest_cpu_ms: its own work, apart
# from its waits for a core).
#   bench/mainwindow/open-beside.sh BASELINE_BUILD [BUILD] [SCENE]
# BUSY=N runs it all beside N busy loops started in a session of their own
# (setsid: the kernel shares the processor between sessions first, as with
# a build in a terminal), stopped on exit. LOGS=DIR keeps each run's gaps
# over a quarter second and those in which the GUI thread worked over 50 ms
# (when, how long, the GUI thread's time in it and its wait for a core).
# SCENE defaults to the reference scene of bench_scenescale
# (/tmp/quillmere-scenescale/reference.kw, which a run of
# "bench_scenescale reference" makes). ROUNDS (default 3) changes the run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BASELINE_BUILD [BUILD] [SCENE]" >&2; exit 1; }
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
SCENE="${3:-/tmp/quillmere-scenescale/reference.kw}"
ROUNDS="${ROUNDS:-3}"
BUSY="${BUSY:-0}"
LOGS="${LOGS:-}"
[ -n "$LOGS" ] && mkdir -p "$LOGS"
[ -f "$SCENE" ] || { echo "no scene at $SCENE: run bench_scenescale reference once" >&2; exit 1; }
source "$ROOT/bench/support/watchedwindows.sh" /tmp/quillmere-open

HZ="$(getconf CLK_TCK)"
seconds() { awk -v hz="$HZ" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }
mib() { awk -v f="$2:" '$1 == f { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# A fresh home, as a user's who has started the program before: no video
# tutorials first.
home() {
  local home="$RUNTIME/home-$1"
  rm -rf "$home"; mkdir -p "$home/config/Quillmere"
  printf '[Preferences]\nShowVideoTutorialsOnStartup=false\n' >"$home/config/Quillmere/Quillmere.conf"
  echo "$home"
}

# "name value" lines of one build's open: $1 build, $2 which.
open_run() {
  local home; home="$(home "$2")"
  rm -f "$RUNTIME/$2.watch"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    LD_PRELOAD="$WATCH" QUILLMERE_LOOPWATCH_OUT="$RUNTIME/$2.watch" \
    "$1/source/app/quillmere" "$SCENE" >"$RUNTIME/$2.log" 2>&1 &
  PID=$!
  sleep 10
  echo "peak10_mib $(mib "$PID" VmHWM)"
  echo "cpu10_s $(seconds "$PID")"
  sleep 20
  echo "peak30_mib $(mib "$PID" VmHWM)"
  echo "rss30_mib $(mib "$PID" VmRSS)"
  echo "cpu30_s $(seconds "$PID")"
  awk 'NF == 2' "$RUNTIME/$2.watch" 2>/dev/null || true
  if [ -n "$LOGS" ]; then grep -E "^(gap|worked) " "$RUNTIME/$2.watch" >"$LOGS/$3-$2.gaps" 2>/dev/null || true; fi
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=""
}

usable_run() {
  local home; home="$(home "$2")"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    timeout -k 5 120 "$1/bench/bench_scenescale" --window "$SCENE" 1 usable 2>"$RUNTIME/$2.usable.err" |
    awk '$1 == "usable_ms" { print "usable_ms", $2 }'
}

# The open's figures, then how soon the window is usable where the build
# can say.
open_figures() {
  open_run "$1" "$2" "$3"
  [ -x "$1/bench/bench_scenescale" ] && usable_run "$1" "$2"
  true
}

echo "scene $SCENE; new $BUILD, baseline $BASELINE; $ROUNDS round(s) beside $BUSY busy loop(s)"
alternate open_figures
medians peak10_mib cpu10_s peak30_mib rss30_mib cpu30_s stalls_250 stalls_500 stalled_ms longest_ms \
  longest_cpu_ms usable_ms
