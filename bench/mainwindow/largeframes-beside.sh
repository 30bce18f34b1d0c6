#!/usr/bin/env bash
# Runs bench_largeframes at 4K from two builds in turn, the one to measure
# and a baseline (a build of an earlier version, built in a tree of its own
# with this script's bench source), quiet and beside busy loops, and prints
# each figure of the two beside their ratio: the parts of making one frame
# on one thread (lower is better), and the frames and steps shown of those
# due (higher is better). Needs a display, e.g. under Xvfb.
#   bench/mainwindow/largeframes-beside.sh BASELINE_BUILD [BUILD] [BUSY_LOOPS]
#   e.g. largeframes-beside.sh ../old/build build 8
set -euo pipefail

BASELINE="$1"
BUILD="${2:-build}"
BUSY="${3:-8}"

# The figures of one run, one a line: name value.
figures() {
  "$1/bench/bench_largeframes" --busy "$2" 4k "$3" 2>/dev/null | sed -n \
    -e 's/.*layer pictures made in \([0-9.]*\) ms (colouring \([0-9.]*\) ms), blended into the frame shown in \([0-9.]*\) ms, composed into a new frame in \([0-9.]*\) ms.*/making_ms \1\ncolouring_ms \2\nblending_ms \3\ncomposing_ms \4/p' \
    -e 's/.*playing at .*frames shown \/ due [0-9]* \/ [0-9]* = \([0-9.]*\).*/play_shown \1/p' \
    -e 's/.*steps shown \/ pressed [0-9]* \/ [0-9]* = \([0-9.]*\).*/steps_shown \1/p' \
    -e 's/^  load: \([0-9.]*\).*/load \1/p'
}

for busy in 0 "$BUSY"; do
  for part in parts play,step; do
    echo "== 4K $part, $busy busy loops (load before: $(cut -d' ' -f1 /proc/loadavg))"
    new="$(figures "$BUILD" "$busy" "$part")"
    old="$(figures "$BASELINE" "$busy" "$part")"
    join <(sort <<<"$new") <(sort <<<"$old") |
      awk '{ printf "  %-14s %9.3f  baseline %9.3f  ratio %.2f\n", $1, $2, $3, ($3 > 0 ? $2 / $3 : 0) }'
  done
done
