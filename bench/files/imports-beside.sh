#!/usr/bin/env bash
# Honest imports from two builds in turn, alternating run by run: the one to
# measure and a baseline (an earlier version's build, in a tree of its own,
# which may predate the import reader). The files are bench_importreader's
# (a GIF of 40 frames of 640 x 480, a TIFF of 3 pages of 1920 x 1080, a WAV
# of 100 MB), written once by the measured build, so that both import the
# same bytes. Each run is bench_importfile importing one file twice in one
# process, as the program imports it (a reader started ahead where the build
# has one): for the first import of the process and the second, the time on
# the clock and the processor time of all processes (the readers' with
# their start). The baseline's bench_importfile is compiled here, from this
# tree's source, with the compiler line and libraries of the baseline's own
# bench_pictureimport: nothing is written in the baseline's tree. Quiet,
# then on cores 0 and 1 beside two busy loops pinned there (a 2-core machine
# at work). Prints each run with the load before it, then per setting, file
# and figure the medians of both builds and the median of the rounds'
# ratios (new / baseline; below 1.2 meets the bound for honest imports).
#   bench/files/imports-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 5), SETTINGS (default "quiet busy2") and FILES (default
# "moving.gif pages.tif long.wav") change the run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BASELINE_BUILD [BUILD]" >&2; exit 1; }
BASELINE="$(cd "$1" && pwd)"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-5}" SETTINGS="${SETTINGS:-quiet busy2}" JOBS="${QUILLMERE_JOBS:-4}"
FILES="${FILES:-moving.gif pages.tif long.wav}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake --build "$BUILD" --target bench_importfile bench_importreader quillmere-import -j "$JOBS" >/dev/null

WORK="$(mktemp -d /tmp/quillmere-imports.XXXXXX)"
source "$ROOT/bench/support/busyloops.sh"
trap 'stop_loops; rm -rf "$WORK"' EXIT

# The baseline's driver: the compile and link lines of its
# bench_pictureimport, run from its build folder (their paths are relative
# to it) with this source, object and program instead.
lines="$(ninja -C "$BASELINE" -t commands bench/bench_pictureimport)"
compile="$(grep -E -- '-c [^ ]*/bench/files/bench_pictureimport\.cpp$' <<<"$lines")"
link="$(tail -n 1 <<<"$lines")"
[ -n "$compile" ] && [[ "$link" == *" -o bench/bench_pictureimport "* ]] ||
  { echo "no bench_pictureimport to borrow the build of in $BASELINE" >&2; exit 1; }
compile="$(sed -E -e 's/ -MD -MT [^ ]+ -MF [^ ]+//' -e "s# -o [^ ]+ -c [^ ]+\$# -o $WORK/driver.o -c $ROOT/bench/files/bench_importfile.cpp#" <<<"$compile")"
link="$(sed -E -e 's/^: && //' -e 's/ && :$//' -e 's# [^ ]+\.cpp\.o##g' \
  -e "s# -o bench/bench_pictureimport # $WORK/driver.o -o $WORK/bench_importfile #" <<<"$link")"
(cd "$BASELINE" && eval "$compile" && eval "$link")

"$BUILD/bench/bench_importreader" write "$WORK" 2>/dev/null

RESULTS="$WORK/results"
: >"$RESULTS"
for setting in $SETTINGS; do
  stop_loops
  pin=()
  if [ "$setting" = busy2 ]; then
    start_loops 2
    for pid in "${LOOPS[@]}"; do taskset -pc 0,1 "$pid" >/dev/null; done
    pin=(taskset -c 0,1)
  fi
  for round in $(seq "$ROUNDS"); do
    order=(new old)
    [ $((round % 2)) -eq 0 ] && order=(old new)
    for file in $FILES; do
      for who in "${order[@]}"; do
        driver="$BUILD/bench/bench_importfile"
        [ "$who" = old ] && driver="$WORK/bench_importfile"
        load="$(cut -d' ' -f1 /proc/loadavg)"
        out="$(${pin[@]+"${pin[@]}"} timeout 600 "$driver" "$WORK/$file" 2 2>/dev/null)" || out="FAILED $out"
        echo "  $setting round $round $file $who load $load: $(tr '\n' ' ' <<<"$out")"
        # "setting file who round import clock processor"
        awk -v s="$setting" -v f="$file" -v w="$who" -v r="$round" \
          '$1 == "import" && $3 == "clock" { print s, f, w, r, ($2 == 1 ? "first" : "again"), $4, $6 }' \
          <<<"$out" >>"$RESULTS"
      done
    done
  done
done

echo "== medians (load now $(cut -d' ' -f1-3 /proc/loadavg)); ratio: the median of the rounds' new / baseline"
for setting in $SETTINGS; do
  for file in $FILES; do
    for import in first again; do
      for figure in clock processor; do
        awk -v s="$setting" -v f="$file" -v i="$import" -v g="$figure" '
          function median(v, n,   i, j, t) {
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n ? ((n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2) : -1
          }
          $1 == s && $2 == f && $5 == i {
            x = (g == "clock") ? $6 : $7
            if ($3 == "new") { nv[++nn] = x; byround[$4, "new"] = x } else { ov[++on] = x; byround[$4, "old"] = x }
            rounds[$4] = 1
          }
          END {
            for (r in rounds) if ((r, "new") in byround && (r, "old") in byround && byround[r, "old"] > 0)
              q[++nq] = byround[r, "new"] / byround[r, "old"]
            printf "  %-6s %-10s %-5s %-9s new %7.3f s  baseline %7.3f s  ratio %s\n", s, f, i, g,
                   median(nv, nn), median(ov, on), nq ? sprintf("%.2f", median(q, nq)) : "-"
          }' "$RESULTS"
      done
    done
  done
done
