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
WATCH="$BUILD/bench/libbench_loopwatch.so"
[ -f "$WATCH" ] || { echo "no $WATCH: build bench_loopwatch" >&2; exit 1; }
for build in "$BUILD" "$BASELINE"; do
  [ -x "$build/source/app/quillmere" ] || { echo "no $build/source/app/quillmere" >&2; exit 1; }
done

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-firstpaint

PID=""
CROWD=""
trap 'set +e; [ -n "$PID" ] && { kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }
  [ -n "$CROWD" ] && { kill -- "-$CROWD" 2>/dev/null; wait "$CROWD" 2>/dev/null; }; stop_headless' EXIT
if [ "$BUSY" -gt 0 ]; then
  setsid bash -c 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait' crowd "$BUSY" \
    </dev/null >/dev/null 2>&1 &
  CROWD=$!
  sleep 5
fi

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

RESULTS="$RUNTIME/results"
: >"$RESULTS"
echo "new $BUILD, baseline $BASELINE; $ROUNDS round(s) beside $BUSY busy loop(s)"
for round in $(seq "$ROUNDS"); do
  order=(new old)
  [ $((round % 2)) -eq 0 ] && order=(old new)
  for who in "${order[@]}"; do
    build="$BUILD"
    [ "$who" = old ] && build="$BASELINE"
    before="$(cut -d' ' -f1 /proc/loadavg)"
    figures="$(start_run "$build" "$who")"
    echo "  round $round $who load $before: $(tr '\n' ' ' <<<"$figures")"
    awk -v w="$who" 'NF == 2 { print w, $1, $2 }' <<<"$figures" >>"$RESULTS"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
med() { awk -v w="$1" -v n="$2" '$1 == w && $2 == n { print $3 }' "$RESULTS" | median; }
echo "== medians (load now $(cut -d' ' -f1 /proc/loadavg))"
for name in longest_cpu_ms longest_ms; do
  n="$(med new "$name")" o="$(med old "$name")"
  printf "  %-14s new %8.1f  baseline %8.1f  ratio %s\n" "$name" "$n" "$o" \
    "$(awk -v a="$n" -v b="$o" 'BEGIN { print (a >= 0 && b > 0) ? sprintf("%.3f", a / b) : "-" }')"
done
