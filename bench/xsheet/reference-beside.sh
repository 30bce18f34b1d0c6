#!/usr/bin/env bash
# Runs bench_xsheet --reference from two builds in turn, the one to measure
# and a baseline (a build of an earlier version, built in a tree of its own
# with this script's bench source), quiet and beside busy loops, ROUNDS times
# alternating, and prints each run's figures: the GUI thread's longest
# stretch while the sheet of the reference scene's pictures is shown and
# paged through, how many stretches passed a quarter of a second, and the
# time until every thumbnail was painted; then the medians beside their
# ratio (lower is better), with the load.
#   bench/xsheet/reference-beside.sh BASELINE_BUILD [BUILD] [BUSY_LOOPS] [ROUNDS]
#   e.g. reference-beside.sh /tmp/base/build build 8 3
set -euo pipefail

BASELINE="$1"
BUILD="${2:-build}"
BUSY="${3:-8}"
ROUNDS="${4:-3}"

# The figures of one run, one a line: name value.
figures() {
  QT_QPA_PLATFORM=offscreen "$1/bench/bench_xsheet" --reference --busy "$2" 2>/dev/null | sed -n \
    -e 's/^reference sheet \([a-z]*\): longest GUI stretch \([0-9.]*\) ms, \([0-9]*\) over 0.25 s.*, all shown in \([0-9.]*\) ms, GUI processor \([0-9.]*\) ms/\1_longest_ms \2\n\1_stalls \3\n\1_all_shown_ms \4\n\1_gui_processor_ms \5/p'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for busy in 0 "$BUSY"; do
  echo "== reference sheet, $busy busy loops (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
  : >"/tmp/reference-beside.new.$$"
  : >"/tmp/reference-beside.old.$$"
  for round in $(seq "$ROUNDS"); do
    figures "$BUILD" "$busy" | tee -a "/tmp/reference-beside.new.$$" | sed "s/^/  round $round new  /"
    figures "$BASELINE" "$busy" | tee -a "/tmp/reference-beside.old.$$" | sed "s/^/  round $round base /"
  done
  for name in $(awk '{ print $1 }' "/tmp/reference-beside.new.$$" | sort -u); do
    new="$(awk -v n="$name" '$1 == n { print $2 }' "/tmp/reference-beside.new.$$" | median)"
    old="$(awk -v n="$name" '$1 == n { print $2 }' "/tmp/reference-beside.old.$$" | median)"
    awk -v n="$name" -v a="$new" -v b="$old" \
      'BEGIN { printf "  %-22s %9.1f  baseline %9.1f  ratio %.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
  done
  echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -f "/tmp/reference-beside.new.$$" "/tmp/reference-beside.old.$$"
done
