#!/usr/bin/env bash
# A 4K scene played and stepped inside a memory control group of a hard
# limit (longsession-limit.sh), from two builds in turn: the one to measure
# and a baseline (bench_longsession built in a tree of its own, with this
# tree's bench source), alternately, each round's load read before it.
# Prints, for each run, the frames shown of those due while playing, the
# longest event-loop gap through the plays and steps and how many gaps
# passed a quarter second, the same through the steps with the light table
# on (lit_*) and through the strokes drawn with the GUI thread's processor
# time a stroke (stroke_*), the anonymous memory's peak, and whether the
# kernel killed it; then the medians of both builds and their ratios. A
# baseline whose bench source has no light table or stroke figures has none
# of those: build its bench_longsession with this tree's source (git worktree
# add /tmp/base REV; copy bench/mainwindow/bench_longsession.cpp and
# bench/support/LoopGaps.h there; cmake -B build, then cmake --build build
# --target bench_longsession). Needs
# root and a display (run it under scripts/headless.sh's start_headless).
#   bench/mainwindow/limit-beside.sh BASELINE_BUILD [BUILD]
# ROUNDS (default 2), LIMIT_MB (default 800), MINUTES of session per run
# (default 1), FRAMES of the scene (default 48). The scene is generated once,
# outside the limit, in SCENE (default /tmp/quillmere-limit/scene4k-FRAMES.kw).
# A crowded machine on a few cores: CORES=6,7 runs each session on those
# cores only, CROWD=10 beside it that many busy loops on the same cores
# (each runnable thread then gets about a sixth of a core, as at a load of
# 48 on eight), started before each run and stopped after it.
#   CROWD=10 CORES=6,7 bench/mainwindow/limit-beside.sh BASELINE_BUILD [BUILD]
# Beside the figures of the plays and steps, each run then gives the longest
# gap through the whole session (jumps, strokes and saves too) and how many
# passed half a second, and the same through the zoom changes (zoom_*; a
# baseline whose bench has no line of its own for them gives them only
# where one passed a quarter second, else -1). LOGS=DIR keeps each run's whole output there (the
# gaps by phase, with the GUI thread's own time in the longest). The first
# stroke of the session apart (first_stroke_*: the longest gap through it
# and the GUI thread's time), where the stroke renderer and the canvas make
# what strokes need. The most the GUI thread worked between two turns of its
# event loop in a play's first half second, the rest of the plays, the steps,
# the light table's turning on and the steps with it (cpu_*; a baseline
# whose bench has no such line gives -1), and from a stroke's press to its
# release, the longest of the session's strokes and the first's
# (cpu_stroke_start, cpu_first_stroke_start), and at a stroke's release, its
# landing (cpu_stroke_land). The open, until its checks
# end: the longest gap, the gaps over a quarter second and the most the GUI
# thread worked between two turns (open_gap_ms, open_felt, cpu_open; -1 from
# a baseline whose bench has no such line).
# EXPORT=1: instead of the session, a PNG export of the scene just opened,
# inside the limit and without it, from both builds: its seconds, the files
# written, the anonymous memory's peak through it, the group's peak, the
# longest event-loop gap through it and the gaps over a quarter second, and
# whether the kernel killed it; then the medians and the ratios, new against
# baseline and limited against not. The files of the limited runs are
# compared with those of the unlimited run of the same round and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
ROUNDS="${ROUNDS:-2}"
LIMIT_MB="${LIMIT_MB:-800}"
MINUTES="${MINUTES:-1}"
FRAMES="${FRAMES:-48}"
CROWD="${CROWD:-0}"
CORES="${CORES:-}"
LOGS="${LOGS:-}"
[ -n "$LOGS" ] && mkdir -p "$LOGS"
SCENE="${SCENE:-/tmp/quillmere-limit/scene4k-$FRAMES.kw}"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

if [ ! -f "$SCENE" ]; then
  mkdir -p "$(dirname "$SCENE")"
  "$BUILD/bench/bench_longsession" size=4k frames="$FRAMES" scene="$SCENE" >/dev/null
fi

EXPORT="${EXPORT:-0}"
EXPORTS="$(mktemp -d /tmp/quillmere-limit-exports.XXXXXX)"
trap 'rm -rf "$EXPORTS"' EXIT

# One export's figures, one a line: name value. $2: limited or free; $3:
# the folder the files go to.
run_export() {
  local command=("$1/bench/bench_longsession" size=4k frames="$FRAMES" scene="$SCENE" export=only exports="$3")
  if [ "$2" = limited ]; then
    command=(bash "$ROOT/bench/mainwindow/longsession-limit.sh" "$LIMIT_MB" "${command[@]}")
  fi
  mkdir -p "$3"
  "${command[@]}" 2>/dev/null | sed -n \
    -e 's/^the export took \([0-9.]*\) s, wrote \([0-9]*\) files; anonymous memory peak \([0-9]*\) MB.*gap through it \([0-9]*\) ms (\([0-9]*\) over.*/seconds \1\nfiles \2\npeak_mb \3\ngap_ms \4\nfelt_gaps \5/p' \
    -e 's/.*killed \([0-9]*\) times; peak use \([0-9]*\) MB.*/killed \1\ngroup_mb \2/p'
  true
}

# Whether two folders hold the same files, byte for byte.
same_files() {
  [ -n "$(ls -A "$1")" ] && diff -rq "$1" "$2" >/dev/null && echo 1 || echo 0
}

if [ "$EXPORT" = 1 ]; then
  declare -A all
  for round in $(seq "$ROUNDS"); do
    for which in new baseline; do
      dir="$BUILD"
      [ "$which" = baseline ] && dir="$BASELINE"
      for how in limited free; do
        load="$(cut -d' ' -f1 /proc/loadavg)"
        folder="$EXPORTS/$round-$which-$how"
        figures="$(run_export "$dir" "$how" "$folder")"
        if [ "$how" = limited ]; then
          # The free run comes after: compared once it is done.
          :
        else
          figures+=$'\n'"same_files $(same_files "$EXPORTS/$round-$which-limited" "$folder")"
        fi
        echo "round $round, $which, $how (load before $load): $(tr '\n' ' ' <<<"$figures")"
        while read -r name value; do
          [ -n "$name" ] && all["$which $how $name"]+="$value "
        done <<<"$figures"
        [ "$how" = free ] && rm -rf "$EXPORTS/$round-$which-limited" "$folder"
      done
    done
  done
  median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
  echo "== medians of $ROUNDS PNG exports of the 4K scene of $FRAMES frames, under a $LIMIT_MB MB limit and without"
  for how in limited free; do
    for name in seconds files peak_mb group_mb gap_ms felt_gaps killed; do
      [ "$how" = free ] && [ "$name" = group_mb ] && continue
      [ "$how" = free ] && [ "$name" = killed ] && continue
      new="$(median <<<"${all["new $how $name"]:-}")"
      old="$(median <<<"${all["baseline $how $name"]:-}")"
      awk -v n="$how $name" -v a="$new" -v b="$old" \
        'BEGIN { printf "  %-18s %9.3f  baseline %9.3f  ratio %s\n", n, a, b, (b > 0 ? sprintf("%.2f", a / b) : "-") }'
    done
  done
  for which in new baseline; do
    limited="$(median <<<"${all["$which limited seconds"]:-}")"
    free="$(median <<<"${all["$which free seconds"]:-}")"
    same="$(median <<<"${all["$which free same_files"]:-}")"
    awk -v w="$which" -v a="$limited" -v b="$free" -v s="$same" \
      'BEGIN { printf "  %-8s limited / free seconds %s; the limited files the same as the free ones: %s\n", w, (b > 0 ? sprintf("%.2f", a / b) : "-"), (s == 1 ? "yes" : "no") }'
  done
  exit 0
fi

# One run's figures, one a line: name value. $2 names the run's log.
run() {
  local log=/dev/null
  [ -n "$LOGS" ] && log="$LOGS/$2.txt"
  local pin=()
  [ -n "$CORES" ] && pin=(taskset -c "$CORES")
  local loops=()
  for _ in $(seq "$CROWD"); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    loops+=($!)
  done
  "${pin[@]}" bash "$ROOT/bench/mainwindow/longsession-limit.sh" "$LIMIT_MB" "$1/bench/bench_longsession" \
    size=4k frames="$FRAMES" scene="$SCENE" minutes="$MINUTES" export=no 2>/dev/null \
    | tee "$log" | sed -n \
    -e 's/^plays showed [0-9]* of [0-9]* frames due (\([0-9.]*\)).*/shown \1/p' \
    -e "s/^through the open: the longest event-loop gap \([0-9]*\) ms, \([0-9]*\) gaps over 0.25 s; the GUI thread's longest stretch of its own time \([0-9]*\) ms/open_gap_ms \1\nopen_felt \2\ncpu_open \3/p" \
    -e 's/^through the plays and steps: the longest event-loop gap \([0-9]*\) ms, \([0-9]*\) gaps.*/gap_ms \1\nfelt_gaps \2/p' \
    -e 's/^through the strokes: the longest event-loop gap \([0-9]*\) ms, \([0-9]*\) gaps over 0.25 s; the GUI thread \([0-9]*\) ms.*/stroke_gap_ms \1\nstroke_felt \2\nstroke_cpu_ms \3/p' \
    -e 's/^through the steps with the light table: the longest event-loop gap \([0-9]*\) ms, \([0-9]*\) gaps.*/lit_gap_ms \1\nlit_felt \2/p' \
    -e 's/.*anonymous memory peak \([0-9]*\) MB.*/peak_mb \1/p' \
    -e 's/^through the whole session: the longest event-loop gap \([0-9]*\) ms, [0-9]* gaps over 0.25 s, \([0-9]*\) over 0.5 s/session_gap_ms \1\nover_half_s \2/p' \
    -e 's/.*killed \([0-9]*\) times.*/killed \1/p' \
    -e 's/^through the zoom changes: the longest event-loop gap \([0-9]*\) ms, \([0-9]*\) gaps over 0.25 s, \([0-9]*\) over 0.5 s/zoom_gap_ms \1\nzoom_felt \2\nzoom_over_half_s \3/p' \
    -e 's/^  in zoom: \([0-9]*\) gaps over 0.25 s, \([0-9]*\) over 0.5 s; the longest \([0-9]*\) ms.*/zoom_gap_ms \3\nzoom_felt \1\nzoom_over_half_s \2/p' \
    -e 's/^  round 0 at .*through the stroke \([0-9]*\) ms ([0-9]* over 0.25 s; the GUI thread \([0-9]*\) ms).*/first_stroke_gap_ms \1\nfirst_stroke_cpu_ms \2/p' \
    -e "s/^at the strokes' start: the GUI thread's longest stretch of its own time \([0-9]*\) ms (the first stroke's \([0-9]*\) ms)/cpu_stroke_start \1\ncpu_first_stroke_start \2/p" \
    -e '/^the GUI thread.s longest stretch /{h; s/.*; stroke \([0-9]*\) ms;.*/cpu_stroke_land \1/p; g;}' \
    -e 's/^the GUI thread.s longest stretch .*: play start \([0-9]*\) ms; play \([0-9]*\) ms; steps \([0-9]*\) ms; light table \([0-9]*\) ms; lit steps \([0-9]*\) ms;.*/cpu_play_start \1\ncpu_play \2\ncpu_steps \3\ncpu_light \4\ncpu_lit_steps \5/p'
  local loop
  for loop in "${loops[@]}"; do kill "$loop"; done
  true
}

declare -A all
for round in $(seq "$ROUNDS"); do
  for which in new baseline; do
    dir="$BUILD"
    [ "$which" = baseline ] && dir="$BASELINE"
    load="$(cut -d' ' -f1 /proc/loadavg)"
    figures="$(run "$dir" "$which-$round")"
    echo "round $round, $which (load before $load): $(tr '\n' ' ' <<<"$figures")"
    while read -r name value; do
      [ -n "$name" ] && all["$which $name"]+="$value "
    done <<<"$figures"
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
crowd=""
[ "$CROWD" -gt 0 ] && crowd=" beside $CROWD busy loops"
echo "== medians of $ROUNDS runs under a $LIMIT_MB MB limit, 4K, $FRAMES frames${CORES:+, on cores $CORES}$crowd"
for name in shown gap_ms felt_gaps lit_gap_ms lit_felt stroke_gap_ms stroke_felt stroke_cpu_ms session_gap_ms \
  over_half_s peak_mb killed zoom_gap_ms zoom_felt zoom_over_half_s first_stroke_gap_ms first_stroke_cpu_ms \
  cpu_play_start cpu_play cpu_steps cpu_light cpu_lit_steps cpu_stroke_start cpu_first_stroke_start \
  cpu_stroke_land open_gap_ms open_felt cpu_open; do
  new="$(median <<<"${all["new $name"]:-}")"
  old="$(median <<<"${all["baseline $name"]:-}")"
  awk -v n="$name" -v a="$new" -v b="$old" \
    'BEGIN { printf "  %-10s %9.3f  baseline %9.3f  ratio %s\n", n, a, b, (b > 0 ? sprintf("%.2f", a / b) : "-") }'
done
