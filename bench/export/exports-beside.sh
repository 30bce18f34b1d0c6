#!/usr/bin/env bash
# The exports' benches from two builds in turn, alternating run by run: the
# one to measure and a baseline (an earlier version's build, in a tree of its
# own). Each round runs, for each build, bench_frameexport (frame and package
# exports of a stroke scene, each beside the ffmpeg tool doing the same
# encoding: ours, the tool's seconds and their ratio) and bench_movieexport
# (movie exports: seconds and peak memory), in a private headless display,
# and an MP4 export of every frame of a scene file at 100 % (by default the
# reference scene of pictures, /tmp/quillmere-scenescale/reference.kw, where
# it is: bench_movieexport --measure export-100-all SCENE; seconds and the
# process's peak resident memory), printing their lines with the load
# before each run; then for each line the medians of both builds and their
# ratio (new / baseline; below 1.0 is faster or smaller).
#   bench/export/exports-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 2), SCENE and LOGS (a folder to keep each run's whole
# output in) change the run. The PNG export of the reference scene of pictures and that
# of the 4K scene inside a memory limit (peaks, seconds, the same files) are
# limit-beside.sh's: EXPORT=1, with SCENE=/tmp/quillmere-scenescale/reference.kw
# for the former.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-2}"
SCENE="${SCENE:-/tmp/quillmere-scenescale/reference.kw}"
LOGS="${LOGS:-}"
[ -n "$LOGS" ] && mkdir -p "$LOGS"

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-exports || exit 1

FIGURES="$(mktemp /tmp/quillmere-exports-figures.XXXXXX)"
trap 'rm -f "$FIGURES"; stop_headless' EXIT

# One bench's figures, one a line: "name<TAB>seconds<TAB>peak MB" (-1 where
# the line has none).
figures_of() {
  sed -n \
    -e 's/^\(.*[^ ]\) \+[0-9]\+ files: ours *\([0-9.]*\) s, ffmpeg.*/\1\t\2\t-1/p' \
    -e 's/^\([^:]*\): \([0-9.]*\) s, .* peak \([0-9.]*\) MB.*/\1\t\2\t\3/p'
}

for round in $(seq "$ROUNDS"); do
  for which in new baseline; do
    dir="$BUILD"
    [ "$which" = baseline ] && dir="$BASELINE"
    for bench in bench_frameexport bench_movieexport; do
      load="$(cut -d' ' -f1 /proc/loadavg)"
      log=/dev/null
      [ -n "$LOGS" ] && log="$LOGS/$round-$which-$bench.txt"
      output="$("$dir/bench/$bench" 2>/dev/null | tee "$log")" || true
      echo "== round $round, $which, $bench (load before $load)"
      figures_of <<<"$output" | sed "s/^/$which\t/" | tee -a "$FIGURES"
    done
    if [ -f "$SCENE" ]; then
      load="$(cut -d' ' -f1 /proc/loadavg)"
      echo "== round $round, $which, MP4 of $(basename "$SCENE") (load before $load)"
      # The open scene's memory, the peak, seconds, processor seconds, ...
      "$dir/bench/bench_movieexport" --measure export-100-all "$SCENE" 2>/dev/null | tail -n 1 \
        | awk -v w="$which" -v s="$(basename "$SCENE")" \
            '{ printf "%s\tMP4 of %s\t%.2f\t%.1f\n", w, s, $3, $2 / 1048576 }' | tee -a "$FIGURES"
    fi
  done
done

echo "== medians of $ROUNDS rounds: seconds, peak MB (new, baseline, ratio)"
awk -F '\t' '
  { key = $2; order[key] = order[key] ? order[key] : ++n; names[order[key]] = key
    s[$1, key] = s[$1, key] " " $3; p[$1, key] = p[$1, key] " " $4 }
  function median(list,    v, k, i, j, t) {
    k = split(list, v, " ")
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return k == 0 ? -1 : (k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2)
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  END {
    for (i = 1; i <= n; i++) {
      key = names[i]
      ns = median(s["new", key]); bs = median(s["baseline", key])
      np = median(p["new", key]); bp = median(p["baseline", key])
      printf "  %-40s %8.2f s %8.2f s  %s", key, ns, bs, ratio(ns, bs)
      if (np > 0 || bp > 0) printf "   %8.1f MB %8.1f MB  %s", np, bp, ratio(np, bp)
      printf "\n"
    }
  }' "$FIGURES"
