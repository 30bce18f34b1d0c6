#!/usr/bin/env bash
# bench_framepictures from two builds in turn, alternating run by run, quiet
# and beside 8 busy loops: the processor time the workers spend on a frame's
# pictures, each figure beside decoding the frame's pictures whole with the
# generic decoder in the same run. The baseline is an earlier version's
# tree with its build in BASELINE_TREE/build (made as scripts/test.sh makes
# one); the bench uses only what earlier versions have, so its source is
# copied into that tree and built there. Prints each run with the load
# before it.
#   bench/rendering/framepictures-beside.sh BASELINE_TREE [BUILD]
# ROUNDS (default 3) runs of each build in each setting; LEVEL (default 2).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-3}" LEVEL="${LEVEL:-2}" JOBS="${QUILLMERE_JOBS:-4}"

mkdir -p "$BASELINE/bench/rendering"
cp "$ROOT/bench/rendering/bench_framepictures.cpp" "$BASELINE/bench/rendering/"
if ! grep -q bench_framepictures "$BASELINE/bench/CMakeLists.txt"; then
  printf '\nadd_executable(bench_framepictures rendering/bench_framepictures.cpp)\n%s\n' \
    'target_link_libraries(bench_framepictures PRIVATE quillmere_model Qt6::Gui)' \
    >> "$BASELINE/bench/CMakeLists.txt"
fi
cmake --build "$BASELINE/build" --target bench_framepictures -j "$JOBS" > /dev/null
cmake --build "$BUILD" --target bench_framepictures -j "$JOBS" > /dev/null

for setting in quiet busy8; do
  busy=()
  [ "$setting" = busy8 ] && busy=(--busy 8)
  for round in $(seq "$ROUNDS"); do
    for which in measured baseline; do
      build="$BUILD"
      [ "$which" = baseline ] && build="$BASELINE/build"
      echo "== $setting, round $round, $which; load $(cut -d' ' -f1-3 /proc/loadavg)"
      "$build/bench/bench_framepictures" ${busy[@]+"${busy[@]}"} rounds=1 level="$LEVEL" 2>/dev/null
    done
  done
done
