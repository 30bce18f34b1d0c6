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
# the end.
#   bench/mainwindow/open-beside.sh BASELINE_BUILD [BUILD] [SCENE]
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
[ -f "$SCENE" ] || { echo "no scene at $SCENE: run bench_scenescale reference once" >&2; exit 1; }
for build in "$BUILD" "$BASELINE"; do
  [ -x "$build/source/app/quillmere" ] || { echo "no $build/source/app/quillmere" >&2; exit 1; }
done

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-open

PID=""
# The run under way, then the servers: a bare wait would wait on those.
trap 'set +e; [ -n "$PID" ] && { kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }; stop_headless' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
HZ="$(getconf CLK_TCK)"
seconds() { awk -v hz="$HZ" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }
mib() { awk -v f="$2:" '$1 == f { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

home() {
  local home="$RUNTIME/home-$1"
  rm -rf "$home"; mkdir -p "$home"
  echo "$home"
}

# "name value" lines of one build's open: $1 build, $2 which.
open_run() {
  local home; home="$(home "$2")"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    "$1/source/app/quillmere" "$SCENE" >"$RUNTIME/$2.log" 2>&1 &
  PID=$!
  sleep 10
  echo "peak10_mib $(mib "$PID" VmHWM)"
  echo "cpu10_s $(seconds "$PID")"
  sleep 20
  echo "peak30_mib $(mib "$PID" VmHWM)"
  echo "rss30_mib $(mib "$PID" VmRSS)"
  echo "cpu30_s $(seconds "$PID")"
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

RESULTS="$RUNTIME/results"
: >"$RESULTS"
echo "scene $SCENE; new $BUILD, baseline $BASELINE; $ROUNDS round(s)"
for round in $(seq "$ROUNDS"); do
  order=(new old)
  [ $((round % 2)) -eq 0 ] && order=(old new)
  for who in "${order[@]}"; do
    build="$BUILD"
    [ "$who" = old ] && build="$BASELINE"
    before="$(load)"
    figures="$(open_run "$build" "$who")"
    if [ -x "$build/bench/bench_scenescale" ]; then
      figures+=$'\n'"$(usable_run "$build" "$who")"
    fi
    echo "  round $round $who load $before: $(tr '\n' ' ' <<<"$figures")"
    awk -v w="$who" 'NF == 2 { print w, $1, $2 }' <<<"$figures" >>"$RESULTS"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
med() { awk -v w="$1" -v n="$2" '$1 == w && $2 == n { print $3 }' "$RESULTS" | median; }
echo "== medians (load now $(load))"
for name in peak10_mib cpu10_s peak30_mib rss30_mib cpu30_s usable_ms; do
  n="$(med new "$name")" o="$(med old "$name")"
  printf "  %-11s new %8.1f  baseline %8.1f  ratio %s\n" "$name" "$n" "$o" \
    "$(awk -v a="$n" -v b="$o" 'BEGIN { print (a >= 0 && b > 0) ? sprintf("%.3f", a / b) : "-" }')"
done
