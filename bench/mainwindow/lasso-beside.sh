#!/usr/bin/env bash
# Runs bench_lasso (the lasso on a 4K scene whose caches follow a memory
# group of 800 MB) from two builds in turn, the one to measure and a
# baseline (a build of an earlier version, built in a tree of its own with
# this script's bench source: git worktree add /tmp/base REV; copy
# bench/mainwindow/bench_lasso.cpp and bench/CMakeLists.txt there; cmake -B
# build, then cmake --build build --target bench_lasso), alternately, the
# load read before each, and prints for each of the lasso's operations the
# GUI thread's longest stretch of its own work of both beside their ratio
# (lower is better). Needs a display, e.g. under Xvfb.
#   bench/mainwindow/lasso-beside.sh BASELINE_BUILD [BUILD] [BUSY_LOOPS]
# ROUNDS of the whole comparison (default 2), LASSOS a run (default 3).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
BUSY="${3:-0}"
ROUNDS="${ROUNDS:-2}"
LASSOS="${LASSOS:-3}"

# The figures of one run, one a line: operation milliseconds.
figures() {
  "$1/bench/bench_lasso" --busy "$BUSY" rounds="$LASSOS" 2>/dev/null |
    sed -n 's/.*turns of the event loop: //p' | tr ';' '\n' |
    sed -n 's/^ *\(.*\) \([0-9.]*\) ms$/\1 \2/p' | tr ' ' '_' | sed 's/_\([0-9.]*\)$/ \1/'
}

for round in $(seq "$ROUNDS"); do
  echo "== round $round, $BUSY busy loops (load before: $(cut -d' ' -f1 /proc/loadavg))"
  new="$(figures "$BUILD")"
  echo "   (load between: $(cut -d' ' -f1 /proc/loadavg))"
  old="$(figures "$BASELINE")"
  join <(sort <<<"$new") <(sort <<<"$old") |
    awk '{ printf "  %-14s %7.0f ms  baseline %7.0f ms  ratio %.2f\n", $1, $2, $3, ($3 > 0 ? $2 / $3 : 0) }'
done
