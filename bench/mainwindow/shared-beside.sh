#!/usr/bin/env bash
# The reference scene on a machine shared with other work: the build to
# measure beside a baseline build (an earlier version's, in a tree of its
# own) and beside Pencil2D 0.6.6 (Debian's: apt-get install pencil2d
# xdotool python3-pil), alternating run by run, the load printed before
# each run, in four settings: quiet; beside 8 busy loops; beside 40 busy
# loops started in another session (setsid: the kernel shares the
# processor between sessions before it looks at a thread's priority, as
# with a build running in a terminal); on two cores (taskset -c 0,1).
# setsid8 (not among the defaults): beside 8 busy loops in another session.
#   bench/mainwindow/shared-beside.sh BASELINE_BUILD [BUILD]
# The figures, and what the build measured should reach:
#   usable  from the process's start with the scene to a step (Right)
#           answered on screen. Ours: bench_scenescale's "usable" window
#           mode, Right pressed as soon as the open returns, until the
#           canvas's display says the next frame is shown. Pencil2D: started
#           with the scene converted to a project (bench_peerexport convert,
#           kept beside the scene as SCENE.pclx), its canvas read off the
#           screen until frame 1 shows, then Right sent (xdotool) every
#           0.15 s until it shows another frame (bench/mainwindow/
#           peer-window.py). Ours / Pencil2D at most 0.5 in every setting.
#   steps   Right held from frame 1 at the key's auto-repeat rate ("steps"
#           mode): steps shown of those pressed, at least 0.9 beside 8 loops.
#   play    PLAY_SECONDS of play ("play" mode): frames shown of those due,
#           at least 0.95 beside 8 loops and 0.8 beside 40 loops and on two
#           cores (medians); no step back and no frame held over 0.5 s in
#           any run.
#   cost    the processor time of the workers' threads through the play per
#           frame shown, beside the processor time Pillow takes to decode a
#           frame's pictures whole in the same setting (a few frames' pictures
#           taken out of the scene once, into SCENE.pictures): at most 1.5
#           quiet and beside 8 loops. The processor time of every thread but
#           the GUI thread's is printed beside it.
# A baseline whose bench_scenescale has no "usable" mode, or does not say
# its workers' time, gives -1 for those figures: copy this tree's
# bench/files/bench_scenescale.cpp into its tree and build bench_scenescale
# there. ROUNDS (default 2), PLAY_SECONDS (default 10), SETTINGS (default
# "quiet busy8 busy40 cores2"), FIGURES (default "usable steps play") and
# SCENE (default bench_scenescale's reference scene,
# /tmp/quillmere-scenescale/reference.kw, which a run of bench_scenescale
# reference makes) change the run; LOGS names a folder to keep each run's
# output in. Everything started here stops on exit, the loops of the other
# session too.
set -euo pipefail

SCENE="${SCENE:-/tmp/quillmere-scenescale/reference.kw}"
[ -f "$SCENE" ] || { echo "no scene at $SCENE: run bench_scenescale reference once" >&2; exit 1; }
ROUNDS="${ROUNDS:-2}" PLAYED="${PLAY_SECONDS:-10}"
SETTINGS="${SETTINGS:-quiet busy8 busy40 cores2}" FIGURES="${FIGURES:-usable steps play}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 BASELINE_BUILD [BUILD]" >&2; exit 1; }
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
for build in "$BUILD" "$BASELINE"; do
  [ -x "$build/bench/bench_scenescale" ] || { echo "no $build/bench/bench_scenescale" >&2; exit 1; }
done
PEER="$ROOT/bench/mainwindow/peer-window.py"
PYTHON=/usr/bin/python3
if [[ " $FIGURES " == *" usable "* ]]; then
  command -v pencil2d >/dev/null && command -v xdotool >/dev/null ||
    { echo "Pencil2D or xdotool is missing (apt-get install pencil2d xdotool)" >&2; exit 1; }
fi
"$PYTHON" -c 'import PIL' 2>/dev/null || { echo "Pillow is missing (apt-get install python3-pil)" >&2; exit 1; }

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-shared

# The run under way: waited for in the background, so that a signal stops
# the script (and it) at once.
CHILD=""
stop_child() {
  if [ -n "$CHILD" ]; then
    kill "$CHILD" 2>/dev/null || true
    wait "$CHILD" 2>/dev/null || true
  fi
  CHILD=""
}
# run OUT COMMAND...: the command's output in OUT, its errors in OUT.err.
run() {
  local out="$1"
  shift
  "$@" >"$out" 2>"$out.err" </dev/null &
  CHILD=$!
  wait "$CHILD" || true
  CHILD=""
}
source "$ROOT/bench/support/busyloops.sh"
trap 'set +e; stop_child; stop_loops; stop_headless' EXIT
trap 'exit 130' INT TERM

load() { cut -d' ' -f1 /proc/loadavg; }

# The converted project and Pencil2D's screen are kept beside the scene
# until it changes.
PROJECT="$SCENE.pclx"
if [[ " $FIGURES " == *" usable "* ]]; then
  if [ ! "$PROJECT" -nt "$SCENE" ]; then
    converter="$BUILD/bench/bench_peerexport"
    [ -x "$converter" ] || converter="$BASELINE/bench/bench_peerexport"
    [ -x "$converter" ] || { echo "no bench_peerexport to convert the scene with: build its target" >&2; exit 1; }
    echo "== converting $SCENE for Pencil2D"
    run "$RUNTIME/converted" "$converter" convert "$SCENE" "$RUNTIME/project"
    (cd "$RUNTIME/project" && "$PYTHON" -m zipfile -c "$RUNTIME/scene.pclx" main.xml data)
    mv "$RUNTIME/scene.pclx" "$PROJECT"
    rm -rf "$RUNTIME/project"
  fi
  SCREEN="$PROJECT.screen-${HEADLESS_SCREEN:-1920x1080x24}"
  if [ ! -f "$SCREEN/region" ] || [ ! "$SCREEN/region" -nt "$PROJECT" ]; then
    echo "== where Pencil2D shows the scene's frames"
    run "$RUNTIME/calibration" "$PYTHON" "$PEER" calibrate "$PROJECT" "$SCREEN"
    cat "$RUNTIME/calibration" "$RUNTIME/calibration.err"
    [ -f "$SCREEN/region" ] || exit 1
  fi
fi

home() {
  local home="$RUNTIME/home-$1"
  rm -rf "$home"; mkdir -p "$home"
  echo "$home"
}
# A bench_scenescale window run; its "name value" lines in $RUNTIME/run.out.
# $1 build, $2 which, $3 setting, $4 mode, $5 seconds.
window_run() {
  local home prefix=()
  home="$(home "$2")"
  [ "$3" = cores2 ] && prefix=(taskset -c 0,1)
  run "$RUNTIME/run.out" env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" timeout -k 5 300 ${prefix[@]+"${prefix[@]}"} \
    "$1/bench/bench_scenescale" --window "$SCENE" "$5" "$4"
  cat "$RUNTIME/run.out" "$RUNTIME/run.out.err" >"$RUNTIME/last.log"
}
keep_log() {
  [ -n "${LOGS:-}" ] || return 0
  mkdir -p "$LOGS"
  cp "$RUNTIME/last.log" "$LOGS/$1.log"
}
value() { awk -v n="$1" '$1 == n { v = $2 } END { print (v == "" ? -1 : v) }'; }

RESULTS="$RUNTIME/results"
: >"$RESULTS"
# record SETTING FIGURE WHO VALUE
record() { echo "$1 $2 $3 $4" >>"$RESULTS"; }

usable_run() { # setting which round
  local figures ms
  if [ "$2" = peer ]; then
    local prefix=()
    [ "$1" = cores2 ] && prefix=(taskset -c 0,1)
    run "$RUNTIME/run.out" "$PYTHON" "$PEER" usable "$PROJECT" "$SCREEN" ${prefix[@]+"${prefix[@]}"}
    cat "$RUNTIME/run.out" "$RUNTIME/run.out.err" >"$RUNTIME/last.log"
    figures="$(cat "$RUNTIME/run.out")"
    ms="$(value usable_ms <<<"$figures")"
    printf "  %-6s round %d %-4s load %5s: usable %6.0f ms (frame 1 shown at %.0f ms, %s keys sent)\n" \
      "$1" "$3" "$2" "$4" "$ms" "$(value shown_ms <<<"$figures")" "$(value keys <<<"$figures")"
  else
    local build="$BUILD"
    [ "$2" = old ] && build="$BASELINE"
    window_run "$build" "$2" "$1" usable 1
    figures="$(cat "$RUNTIME/run.out")"
    ms="$(value usable_ms <<<"$figures")"
    local coarser=""
    [ "$(value usable_coarser <<<"$figures")" = 1.000 ] && coarser=", first shown coarser"
    printf "  %-6s round %d %-4s load %5s: usable %6.0f ms (the open returned at %.0f ms%s)\n" \
      "$1" "$3" "$2" "$4" "$ms" "$(value usable_opened_ms <<<"$figures")" "$coarser"
  fi
  keep_log "$1-$3-usable-$2"
  record "$1" usable "$2" "$ms"
}

steps_run() {
  local build="$BUILD" figures
  [ "$2" = old ] && build="$BASELINE"
  window_run "$build" "$2" "$1" steps 1
  figures="$(cat "$RUNTIME/run.out")"
  keep_log "$1-$3-steps-$2"
  local shown gap
  shown="$(value steps_shown_per_pressed <<<"$figures")"
  gap="$(value steps_longest_gap_ms <<<"$figures")"
  printf "  %-6s round %d %-4s load %5s: steps shown/pressed %.3f, longest gap %4.0f ms, last step %4.0f ms after the release\n" \
    "$1" "$3" "$2" "$4" "$shown" "$gap" "$(value steps_last_after_release_ms <<<"$figures")"
  record "$1" steps "$2" "$shown"
}

play_run() {
  local build="$BUILD" figures
  [ "$2" = old ] && build="$BASELINE"
  window_run "$build" "$2" "$1" play "$PLAYED"
  figures="$(cat "$RUNTIME/run.out")"
  keep_log "$1-$3-play-$2"
  local shown_due hold back shown workers others per other_per
  shown_due="$(value play_shown_per_due <<<"$figures")"
  hold="$(value play_longest_hold_ms <<<"$figures")"
  back="$(value play_back_steps <<<"$figures")"
  shown="$(value play_shown <<<"$figures")"
  workers="$(value play_worker_cpu_s <<<"$figures")"
  others="$(value play_not_gui_cpu_s <<<"$figures")"
  per="$(awk -v w="$workers" -v s="$shown" 'BEGIN { print (w >= 0 && s > 0) ? w / s : -1 }')"
  other_per="$(awk -v w="$others" -v s="$shown" 'BEGIN { print (w >= 0 && s > 0) ? w / s : -1 }')"
  printf "  %-6s round %d %-4s load %5s: play shown/due %.3f (%.0f shown), back-steps %.0f, longest hold %4.0f ms; workers %.3f s a frame shown (all threads but the GUI's %.3f s)\n" \
    "$1" "$3" "$2" "$4" "$shown_due" "$shown" "$back" "$hold" "$per" "$other_per"
  record "$1" play "$2" "$shown_due"
  record "$1" hold "$2" "$hold"
  record "$1" back "$2" "$back"
  record "$1" cost "$2" "$per"
  record "$1" othercost "$2" "$other_per"
}

decode_run() {
  local prefix=() figures
  [ "$1" = cores2 ] && prefix=(taskset -c 0,1)
  run "$RUNTIME/run.out" ${prefix[@]+"${prefix[@]}"} "$PYTHON" "$PEER" decode "$SCENE" "$SCENE.pictures"
  figures="$(cat "$RUNTIME/run.out")"
  local cost
  cost="$(value frame_cpu_s <<<"$figures")"
  printf "  %-6s round %d %-4s load %5s: Pillow decodes a frame's %s pictures whole in %.3f s of processor time\n" \
    "$1" "$3" pil "$4" "$(value pictures <<<"$figures")" "$cost"
  record "$1" decode pil "$cost"
}

started=$(date +%s)
echo "scene $SCENE; $ROUNDS round(s), $PLAYED s a play; figures: $FIGURES"
echo "new $BUILD, baseline $BASELINE, Pencil2D $(dpkg-query -W -f='${Version}' pencil2d 2>/dev/null || echo '?')"
for setting in $SETTINGS; do
  case "$setting" in
    quiet | cores2) ;;
    busy8) start_loops 8 ;;
    busy40) start_crowd 40 ;;
    setsid8) start_crowd 8 ;;
    *) echo "no setting $setting (quiet busy8 busy40 setsid8 cores2)" >&2; exit 1 ;;
  esac
  echo "== $setting (load $(load))"
  for round in $(seq "$ROUNDS"); do
    for figure in $FIGURES; do
      contenders=(new old)
      [ "$figure" = usable ] && contenders+=(peer)
      # Each round starts one further along.
      count=${#contenders[@]}
      for i in $(seq 0 $((count - 1))); do
        who="${contenders[$(((i + round - 1) % count))]}"
        "${figure}_run" "$setting" "$who" "$round" "$(load)"
      done
      [ "$figure" = play ] && decode_run "$setting" pil "$round" "$(load)"
    done
  done
  stop_loops
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1) }'; }
pick() { awk -v s="$1" -v f="$2" -v w="$3" '$1 == s && $2 == f && $3 == w && $4 >= 0 { print $4 }' "$RESULTS"; }
med() { pick "$@" | median; }
worst() { pick "$@" | sort -g | tail -1 | awk '{ print } END { if (!NR) print -1 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= 0 && b > 0) ? sprintf("%.3f", a / b) : "-" }'; }
# verdict VALUE OP LIMIT: "met" or "MISSED" ("-" without a figure).
verdict() {
  awk -v v="$1" -v o="$2" -v l="$3" 'BEGIN {
    if (v == "-" || v < 0) { print "-"; exit }
    ok = (o == "<=") ? v <= l : v >= l
    print ok ? "met" : "MISSED" }'
}

echo "== medians of $ROUNDS round(s); the targets are the new build's"
TARGETS="$RUNTIME/targets"
: >"$TARGETS"
target() { printf "  %-6s %-44s %8s  %s %s: %s\n" "$1" "$2" "$3" "$4" "$5" "$(verdict "$3" "$4" "$5")" >>"$TARGETS"; }
for setting in $SETTINGS; do
  if [[ " $FIGURES " == *" usable "* ]]; then
    n="$(med "$setting" usable new)" o="$(med "$setting" usable old)" p="$(med "$setting" usable peer)"
    printf "%-6s usable ms       new %7.0f  baseline %7.0f  Pencil2D %7.0f; new/Pencil2D %s, baseline/Pencil2D %s, new/baseline %s\n" \
      "$setting" "$n" "$o" "$p" "$(ratio "$n" "$p")" "$(ratio "$o" "$p")" "$(ratio "$n" "$o")"
    target "$setting" "usable, ours / Pencil2D (median)" "$(ratio "$n" "$p")" "<=" 0.5
  fi
  if [[ " $FIGURES " == *" steps "* ]]; then
    n="$(med "$setting" steps new)" o="$(med "$setting" steps old)"
    printf "%-6s steps shown     new %7.3f  baseline %7.3f; new/baseline %s\n" "$setting" "$n" "$o" "$(ratio "$n" "$o")"
    [ "$setting" = busy8 ] && target "$setting" "held-key steps shown / pressed (median)" "$n" ">=" 0.9
  fi
  if [[ " $FIGURES " == *" play "* ]]; then
    n="$(med "$setting" play new)" o="$(med "$setting" play old)"
    printf "%-6s play shown/due  new %7.3f  baseline %7.3f; new/baseline %s\n" "$setting" "$n" "$o" "$(ratio "$n" "$o")"
    case "$setting" in
      busy8) target "$setting" "play shown / due (median)" "$n" ">=" 0.95 ;;
      busy40 | cores2) target "$setting" "play shown / due (median)" "$n" ">=" 0.8 ;;
    esac
    hn="$(worst "$setting" hold new)" ho="$(worst "$setting" hold old)"
    bn="$(worst "$setting" back new)" bo="$(worst "$setting" back old)"
    printf "%-6s play, the worst run: longest hold new %.0f ms, baseline %.0f ms; back-steps new %.0f, baseline %.0f\n" \
      "$setting" "$hn" "$ho" "$bn" "$bo"
    target "$setting" "longest hold in a play, ms (worst run)" "$hn" "<=" 500
    target "$setting" "steps back in a play (worst run)" "$bn" "<=" 0
    d="$(med "$setting" decode pil)"
    cn="$(med "$setting" cost new)" co="$(med "$setting" cost old)"
    an="$(med "$setting" othercost new)" ao="$(med "$setting" othercost old)"
    printf "%-6s processor s a frame shown: workers new %.3f baseline %.3f (all but the GUI thread new %.3f baseline %.3f); Pillow's decode of a frame %.3f; workers / Pillow new %s, baseline %s\n" \
      "$setting" "$cn" "$co" "$an" "$ao" "$d" "$(ratio "$cn" "$d")" "$(ratio "$co" "$d")"
    case "$setting" in
      quiet | busy8) target "$setting" "workers' processor a frame shown / Pillow's" "$(ratio "$cn" "$d")" "<=" 1.5 ;;
    esac
  fi
done
echo "== the targets"
cat "$TARGETS"
echo "took $(( $(date +%s) - started )) s; load now $(load)"
