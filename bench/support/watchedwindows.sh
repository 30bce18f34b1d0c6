# The start of a bench that watches the event loops of two builds' windows
# (BUILD and BASELINE set, BUSY loops wanted in another session): both
# builds and the loop watcher are checked, the headless servers started
# under $1, and the EXIT trap ends the run under way (PID), the loops and
# the servers, in that order: a bare wait would wait on the others.
WATCH="$BUILD/bench/libbench_loopwatch.so"
[ -f "$WATCH" ] || { echo "no $WATCH: build bench_loopwatch" >&2; exit 1; }
for build in "$BUILD" "$BASELINE"; do
  [ -x "$build/source/app/quillmere" ] || { echo "no $build/source/app/quillmere" >&2; exit 1; }
done

source "$ROOT/scripts/headless.sh"
start_headless "$1"

PID=""
source "$ROOT/bench/support/busyloops.sh"
trap 'set +e; [ -n "$PID" ] && { kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }
  stop_loops; stop_headless' EXIT
if [ "$BUSY" -gt 0 ]; then
  start_crowd "$BUSY"
  sleep 5
fi

# ROUNDS rounds of both builds, their order swapped every other round so
# that neither always runs on the warmer machine. $1 prints one run's
# "name value" lines, given the build, "new" or "old" and the round.
RESULTS="$RUNTIME/results"
alternate() {
  : >"$RESULTS"
  local round who build before figures order
  for round in $(seq "$ROUNDS"); do
    order=(new old)
    [ $((round % 2)) -eq 0 ] && order=(old new)
    for who in "${order[@]}"; do
      build="$BUILD"
      [ "$who" = old ] && build="$BASELINE"
      before="$(cut -d' ' -f1 /proc/loadavg)"
      figures="$("$1" "$build" "$who" "$round")"
      echo "  round $round $who load $before: $(tr '\n' ' ' <<<"$figures")"
      awk -v w="$who" 'NF == 2 { print w, $1, $2 }' <<<"$figures" >>"$RESULTS"
    done
  done
}

# The median of each named figure for both builds, and their ratio.
medians() {
  local name n o
  median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
  med() { awk -v w="$1" -v n="$2" '$1 == w && $2 == n { print $3 }' "$RESULTS" | median; }
  echo "== medians (load now $(cut -d' ' -f1 /proc/loadavg))"
  for name in "$@"; do
    n="$(med new "$name")" o="$(med old "$name")"
    printf "  %-14s new %8.1f  baseline %8.1f  ratio %s\n" "$name" "$n" "$o" \
      "$(awk -v a="$n" -v b="$o" 'BEGIN { print (a >= 0 && b > 0) ? sprintf("%.3f", a / b) : "-" }')"
  done
}
