#!/usr/bin/env bash
# The reference scene's play, from two builds in turn: the one to measure and
# a baseline (an earlier version's build, in a tree of its own), alternating
# run by run, quiet, beside 8 and beside 40 busy loops at normal priority,
# and on two cores (taskset -c 0,1). Each run is bench_scenescale's window
# alone ("--window SCENE SECONDS play"): the scene opened, then played in a
# loop for SECONDS. Prints each run's figures, with the load before it, then
# for each setting the medians of both builds and their ratio (new / old):
# frames shown of those due (higher is better), the longest a frame stayed
# on screen and the worst lag behind the sound in frames (lower is better).
# Steps back to an earlier frame, and the worst lag behind the player's
# time (which follows the sound heard, however late it began), are counted
# by builds whose bench counts them (-1 where it does not).
# STEPS=1 measures stepping instead of the play: Right held from frame 1 at
# the key's auto-repeat rate (25 presses a second, 75 presses), then
# released ("--window SCENE 1 steps", which a baseline's bench must have):
# steps shown of those pressed (higher is better), the longest a frame stayed
# on screen while the key was held, and how long after the release the last
# step showed (lower is better). An earlier version's bench gets the mode by
# copying bench/support/HeldKeySteps.h into its tree and the "steps" block
# of runWindow into its bench_scenescale.cpp.
#   bench/mainwindow/play-beside.sh BASELINE_BUILD [BUILD]
#   STEPS=1 SETTINGS="quiet busy8" bench/mainwindow/play-beside.sh BASELINE_BUILD
# ROUNDS (default 3), PLAY_SECONDS (default 10), SETTINGS (default
# "quiet busy8 busy40 cores2"; setsid8 runs beside 8 busy loops started in
# another session; "checks" adds the open's checks of the build
# measured, idle against while the scene plays from the open on) and SCENE
# (default the reference scene of
# bench_scenescale, /tmp/quillmere-scenescale/reference.kw, which a run of
# bench_scenescale reference makes) change the run; LOGS names a folder
# to keep each run's log in.
set -euo pipefail

SCENE="${SCENE:-/tmp/quillmere-scenescale/reference.kw}"
[ -f "$SCENE" ] || { echo "no scene at $SCENE: run bench_scenescale reference once" >&2; exit 1; }
ROUNDS="${ROUNDS:-3}" SECONDS_PLAYED="${PLAY_SECONDS:-10}" SETTINGS="${SETTINGS:-quiet busy8 busy40 cores2}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-play

source "$ROOT/bench/support/busyloops.sh"
trap 'stop_loops; stop_headless' EXIT

STEPS="${STEPS:-0}"
if [ "$STEPS" = 1 ]; then
  NAMES=(x "shown/pressed" "longest gap ms" "last after release ms")
else
  NAMES=(x "shown/due" "longest hold ms" "worst lag frames")
fi

# One run: "shown hold lag back soundlag" of the build's play, or with
# STEPS=1 "shown gap late -1 -1" of its steps.
play() {
  local home="$RUNTIME/home-$2"
  rm -rf "$home"; mkdir -p "$home"
  local prefix=()
  [ "$3" = cores2 ] && prefix=(taskset -c 0,1)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    ${prefix[@]+"${prefix[@]}"} "$1/bench/bench_scenescale" --window "$SCENE" "$SECONDS_PLAYED" \
    "$([ "$STEPS" = 1 ] && echo steps || echo play)" 2>"$RUNTIME/$2.log" |
    if [ "$STEPS" = 1 ]; then
      awk '{ v[$1] = $2 } END { if (!("steps_pressed" in v)) { print "bench without steps" > "/dev/stderr"; exit 1 }
                                 printf "%s %s %s -1 -1\n", v["steps_shown_per_pressed"], v["steps_longest_gap_ms"],
                                 v["steps_last_after_release_ms"] }'
    else
      awk '{ v[$1] = $2 } END { printf "%s %s %s %s %s\n", v["play_shown_per_due"], v["play_longest_hold_ms"],
                                 v["play_lag_worst"], ("play_back_steps" in v) ? v["play_back_steps"] : -1,
                                 ("play_sound_lag_worst" in v) ? v["play_sound_lag_worst"] : -1 }'
    fi
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
largest() { sort -g | tail -1; }

# The open's checks, of the build measured alone: idle, and while the scene
# plays from the open on; "ms ms" a round.
checks() {
  local home="$RUNTIME/home-checks"
  rm -rf "$home"; mkdir -p "$home"
  local idle playing
  for mode in checks checks-play; do
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
      "$BUILD/bench/bench_scenescale" --window "$SCENE" 1 "$mode" 2>"$RUNTIME/checks.log" |
      awk '$1 == "checks_ms" { print $2 }'
  done | tr '\n' ' '
}

echo "scene: $SCENE, $SECONDS_PLAYED s a play, $ROUNDS rounds; new $BUILD, baseline $BASELINE"
for setting in $SETTINGS; do
  if [ "$setting" = checks ]; then
    : >"$RUNTIME/checks.runs"
    for round in $(seq "$ROUNDS"); do
      load="$(cut -d' ' -f1 /proc/loadavg)"
      figures="$(checks)"
      echo "$figures" >>"$RUNTIME/checks.runs"
      echo "  checks  round $round load $load: idle / while playing (ms) $figures"
    done
    idle="$(cut -d' ' -f1 "$RUNTIME/checks.runs" | median)"
    playing="$(cut -d' ' -f2 "$RUNTIME/checks.runs" | median)"
    awk -v i="$idle" -v p="$playing" \
      'BEGIN { printf "checks  the open'"'"'s checks: median idle %.0f ms, while playing %.0f ms, ratio %.2f\n", i, p, (i > 0 ? p / i : 0) }'
    continue
  fi
  case "$setting" in
    busy8) start_loops 8 ;;
    busy40) start_loops 40 ;;
    setsid8) start_crowd 8 ;;
  esac
  : >"$RUNTIME/new.runs"; : >"$RUNTIME/old.runs"
  for round in $(seq "$ROUNDS"); do
    # Alternating which goes first.
    order="new old"; [ $((round % 2)) = 0 ] && order="old new"
    for which in $order; do
      build="$BUILD"; [ "$which" = old ] && build="$BASELINE"
      load="$(cut -d' ' -f1 /proc/loadavg)"
      figures="$(play "$build" "$which" "$setting")"
      echo "$figures" >>"$RUNTIME/$which.runs"
      [ -n "${LOGS:-}" ] && mkdir -p "$LOGS" && cp "$RUNTIME/$which.log" "$LOGS/$setting-$round-$which.log"
      read -r shown hold lag back soundlag <<<"$figures"
      if [ "$STEPS" = 1 ]; then
        printf "  %-7s round %d %-3s load %5s: steps shown/pressed %.3f, longest gap %4.0f ms, last step %4.0f ms after the release\n" \
          "$setting" "$round" "$which" "$load" "$shown" "$hold" "$lag"
      else
        printf "  %-7s round %d %-3s load %5s: shown/due %.3f, longest hold %4.0f ms, worst lag %s (behind the sound %s), back-steps %s\n" \
          "$setting" "$round" "$which" "$load" "$shown" "$hold" "$lag" "$soundlag" "$back"
      fi
    done
  done
  stop_loops
  for column in 1 2 3; do
    n="$(cut -d' ' -f$column "$RUNTIME/new.runs" | median)"
    o="$(cut -d' ' -f$column "$RUNTIME/old.runs" | median)"
    worst_n="$(cut -d' ' -f$column "$RUNTIME/new.runs" | largest)"
    worst_o="$(cut -d' ' -f$column "$RUNTIME/old.runs" | largest)"
    awk -v s="$setting" -v f="${NAMES[$column]}" -v n="$n" -v o="$o" -v wn="$worst_n" -v wo="$worst_o" \
      'BEGIN { printf "%-7s %-17s median new %8.3f old %8.3f ratio %.3f (largest new %.3f old %.3f)\n", s, f, n, o, (o != 0 ? n / o : 0), wn, wo }'
  done
  if [ "$STEPS" != 1 ]; then
    echo "$setting back-steps, each new run: $(cut -d' ' -f4 "$RUNTIME/new.runs" | tr '\n' ' ')"
    echo "$setting worst lag behind the sound, each new run: $(cut -d' ' -f5 "$RUNTIME/new.runs" | tr '\n' ' ')"
  fi
done
