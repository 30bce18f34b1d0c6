#!/usr/bin/env bash
# The 4K scene's play and held-key steps (bench_largeframes "4k play,step"),
# quiet and beside 8 busy loops at normal priority, from the build measured
# and a baseline in turn, alternating run by run, with the load before each
# run. A baseline build without bench_largeframes (older versions had none)
# is left out, and only the build measured is run. Prints each run's frames
# shown / due of the play and steps shown / pressed, then for each setting
# the medians of both builds and their ratio (new / old; higher is better).
#   bench/mainwindow/large-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 3) and SETTINGS (default "quiet busy8") change the run.
set -euo pipefail

ROUNDS="${ROUNDS:-3}" SETTINGS="${SETTINGS:-quiet busy8}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"

source "$ROOT/scripts/headless.sh"
HEADLESS_SCREEN=1920x1200x24 start_headless /tmp/quillmere-large

WHICH=(new)
if [ -x "$BASELINE/bench/bench_largeframes" ]; then
  WHICH=(new old)
else
  echo "the baseline has no bench_largeframes: the build measured alone"
fi

# One run: "play steps" of the build, shown per due and per pressed.
run() {
  local home="$RUNTIME/home-$2"
  rm -rf "$home"; mkdir -p "$home"
  local busy=()
  [ "$3" = busy8 ] && busy=(--busy 8)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    "$1/bench/bench_largeframes" ${busy[@]+"${busy[@]}"} 4k play,step 2>"$RUNTIME/$2.log" |
    awk '/playing at/ { for (i = 1; i <= NF; ++i) if ($i == "=") { p = $(i + 1); sub(",", "", p); break } }
         /stepping,/ { for (i = 1; i <= NF; ++i) if ($i == "=") { s = $(i + 1); sub(",", "", s); break } }
         END { printf "%s %s\n", (p == "" ? -1 : p), (s == "" ? -1 : s) }'
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "4K play and steps, $ROUNDS rounds; new $BUILD, baseline $BASELINE"
for setting in $SETTINGS; do
  : >"$RUNTIME/new.runs"; : >"$RUNTIME/old.runs"
  for round in $(seq "$ROUNDS"); do
    order="${WHICH[*]}"
    [ $((round % 2)) = 0 ] && [ ${#WHICH[@]} = 2 ] && order="old new"
    for which in $order; do
      build="$BUILD"; [ "$which" = old ] && build="$BASELINE"
      load="$(cut -d' ' -f1 /proc/loadavg)"
      figures="$(run "$build" "$which" "$setting")"
      echo "$figures" >>"$RUNTIME/$which.runs"
      read -r played stepped <<<"$figures"
      echo "  $setting round $round $which load $load: play shown/due $played, steps shown/pressed $stepped"
    done
  done
  for column in 1 2; do
    name=(x "play shown/due" "steps shown/pressed")
    n="$(cut -d' ' -f$column "$RUNTIME/new.runs" | median)"
    if [ ${#WHICH[@]} = 2 ]; then
      o="$(cut -d' ' -f$column "$RUNTIME/old.runs" | median)"
      awk -v s="$setting" -v f="${name[$column]}" -v n="$n" -v o="$o" \
        'BEGIN { printf "%-6s %-20s median new %.3f old %.3f ratio %.3f\n", s, f, n, o, (o != 0 ? n / o : 0) }'
    else
      awk -v s="$setting" -v f="${name[$column]}" -v n="$n" \
        'BEGIN { printf "%-6s %-20s median new %.3f\n", s, f, n }'
    fi
  done
done
