#!/usr/bin/env bash
# TIFF imports of two builds in turn, run by run: a TIFF of 100,000 pages of
# a pixel beside an honest TIFF of its size (bench_hostileimport), and a TIFF
# of 3 pages of 1920 x 1080 (bench_importreader, whose other files run too),
# each imported as the program imports it. Prints each run with the load
# before it, then for each figure the measured build's mean over the
# baseline's. The many-page file is held to max(10 s, 4 x the honest file);
# the 3 pages to 1.2 x the baseline.
#   bench/files/tiffimport-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 3) runs of each build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-3}" JOBS="${QUILLMERE_JOBS:-4}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake --build "$BUILD" --target bench_hostileimport bench_importreader quillmere-import -j "$JOBS" > /dev/null

figures="$(mktemp)"
trap 'rm -f "$figures"' EXIT
for round in $(seq "$ROUNDS"); do
  for which in measured baseline; do
    build="$BUILD"
    [ "$which" = baseline ] && build="$BASELINE"
    echo "== round $round, $which; load $(cut -d' ' -f1-3 /proc/loadavg)"
    pages="$("$build/bench/bench_hostileimport" 1 "TIFF, 100000 pages" 2>/dev/null)"
    echo "$pages"
    three="$("$build/bench/bench_importreader" 2>/dev/null | grep -A2 '^TIFF, 3 pages')"
    echo "$three"
    # Processor seconds: the many pages, their honest file; clock seconds of
    # the 3 pages imported.
    echo "$which many $(echo "$pages" | awk '/crafted .* s processor/ {print $2; exit}')" >> "$figures"
    echo "$which honest $(echo "$pages" | awk '/honest .* s processor/ {print $2; exit}')" >> "$figures"
    echo "$which three $(echo "$three" | awk '/imported/ {print $2; exit}')" >> "$figures"
  done
done

echo "== means (s), measured / baseline"
awk '{ sum[$1 " " $2] += $3; n[$1 " " $2]++ }
     END {
       split("many honest three", what, " ");
       for (i = 1; i <= 3; ++i) {
         m = sum["measured " what[i]] / n["measured " what[i]];
         b = sum["baseline " what[i]] / n["baseline " what[i]];
         printf "%-7s measured %7.2f  baseline %7.2f  = %5.2f x\n", what[i], m, b, m / (b > 0 ? b : 1e-3);
       }
       m = sum["measured many"] / n["measured many"];
       h = sum["measured honest"] / n["measured honest"];
       printf "many pages against their honest file: %.2f x (bound max(10 s, 4 x) = %.1f s)\n",
              m / (h > 0 ? h : 1e-3), (4 * h > 10 ? 4 * h : 10);
     }' "$figures"
