#!/usr/bin/env bash
# The reference scene exported by this program, by Pencil2D (0.6.6, from
# Debian's packages: apt-get install pencil2d) and by the ffmpeg command
# line encoding the same frames, alternating run by run, as MP4 and as PNG
# frames, quiet and beside 8 busy loops.
#   bench/export/peer-beside.sh [BUILD]
# ROUNDS (default 2), FORMATS (default "png mp4"), SETTINGS (default
# "quiet busy8"), BASELINE (another build, whose bench_peerexport then
# runs in the same rotation, for the formats in BASELINE_FORMATS, default
# "mp4") and SCENE (default bench_scenescale's reference scene,
# /tmp/quillmere-scenescale/reference.kw: 240 frames, three picture layers
# of 1920 x 1080 and 10 s of sound; a run of bench_scenescale reference
# makes it) change the run.
#
# Ours is bench_peerexport, which opens the scene and times the export
# alone (its time and its processor time on all threads): the MP4 with the
# sound, crf 18, profile high; opaque PNG frames. Pencil2D is its command
# line (pencil2d PROJECT.pclx -o OUT), timed whole by /usr/bin/time with
# the ffmpeg it runs; its export phase is that less a run of the same
# command exporting the first frame alone (its start-up and the project's
# load), taken in the same round. The project is the scene converted by
# bench_peerexport convert, each layer's pictures drawn as the export draws
# them, kept beside the scene as SCENE.pclx. The ffmpeg command line reads
# our PNG frames of the scene (made once before the rounds) and encodes
# them again: as PNG with a filter chosen per row, as ours and Pencil2D's
# files have, or as MP4 with our options (libx264, profile high, CABAC,
# crf 18, 4:2:0, the file moved to start fast; no sound). Prints each run
# with the load before it, then for each setting the medians and the
# ratios of ours to each other (below 1 is faster), and the PSNR of each
# MP4 against the scene's own frames (our PNG frames, which Pencil2D's PNG
# frames are checked against too).
set -euo pipefail

SCENE="${SCENE:-/tmp/quillmere-scenescale/reference.kw}"
[ -f "$SCENE" ] || { echo "no scene at $SCENE: run bench_scenescale reference once" >&2; exit 1; }
ROUNDS="${ROUNDS:-2}" FORMATS="${FORMATS:-png mp4}" SETTINGS="${SETTINGS:-quiet busy8}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
OURS="$BUILD/bench/bench_peerexport"
[ -x "$OURS" ] || { echo "no $OURS: build the bench_peerexport target" >&2; exit 1; }
BASELINE_FORMATS="${BASELINE_FORMATS:-mp4}"
BASE=""
if [ -n "${BASELINE:-}" ]; then
  BASE="$BASELINE/bench/bench_peerexport"
  [ -x "$BASE" ] || { echo "no $BASE: build the bench_peerexport target there" >&2; exit 1; }
fi
command -v pencil2d >/dev/null || { echo "pencil2d is not installed (apt-get install pencil2d)" >&2; exit 1; }

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-peer
WORK="$(mktemp -d /tmp/quillmere-peer-work.XXXXXX)"

source "$ROOT/bench/support/busyloops.sh"
trap 'stop_loops; stop_headless; rm -rf "$WORK"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }

# The converted project is kept beside the scene (a few minutes to make)
# until the scene changes.
PROJECT="$SCENE.pclx"
if [ ! "$PROJECT" -nt "$SCENE" ]; then
  echo "== converting $SCENE"
  "$OURS" convert "$SCENE" "$WORK/project" >/dev/null 2>&1
  (cd "$WORK/project" && python3 -m zipfile -c "$WORK/scene.pclx" main.xml data)
  mv "$WORK/scene.pclx" "$PROJECT"
  rm -rf "$WORK/project"
fi

# ours FORMAT OUT [PROGRAM]: "seconds processor" of the export phase.
ours() {
  rm -rf "$2"
  local line
  line="$("${3:-$OURS}" export "$1" "$SCENE" "$2" 2>/dev/null | grep '^open ')"
  awk '{print $4, $6}' <<<"$line"
}
# tool FORMAT OUT: "seconds processor" of the ffmpeg command line encoding
# the scene's frames again.
tool() {
  rm -rf "$2"
  mkdir -p "$2"
  local arguments=(-framerate 24 -i "$FRAMES/frame.%04d.png" -threads "$(nproc)")
  if [ "$1" = png ]; then
    arguments+=(-pred mixed "$2/%04d.png")
  else
    arguments+=(-c:v libx264 -profile:v high -coder cabac -crf 18 -pix_fmt yuv420p
                -movflags cmaf+faststart "$2/movie.mp4")
  fi
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" ffmpeg -hide_banner -v error -y "${arguments[@]}"
  awk '{print $1, $2 + $3}' "$WORK/time"
}
# peer FORMAT OUT [ARGS]: "seconds processor" of the whole command.
peer() {
  local format="$1" out="$2"
  shift 2
  rm -rf "$out"
  mkdir -p "$out"
  local target="$out/movie.mp4"
  [ "$format" = png ] && target="$out/frame.png"
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" pencil2d "$PROJECT" -o "$target" \
    --width 1920 --height 1080 "$@" >/dev/null 2>&1
  awk '{print $1, $2 + $3}' "$WORK/time"
}

# The scene's own frames, for the command line's input and the PSNR.
FRAMES="$WORK/frames"
ours png "$FRAMES" >/dev/null

RESULTS="$WORK/results"
: >"$RESULTS"
for setting in $SETTINGS; do
  stop_loops
  [ "$setting" = busy8 ] && start_loops 8
  for format in $FORMATS; do
    for round in $(seq "$ROUNDS"); do
      contenders=(ours peer ffmpeg)
      [ -n "$BASE" ] && [[ " $BASELINE_FORMATS " == *" $format "* ]] && contenders+=(base)
      # Each round starts one further along the list.
      count=${#contenders[@]}
      order=()
      for i in $(seq 0 $((count - 1))); do order+=("${contenders[$(((i + round - 1) % count))]}"); done
      for who in "${order[@]}"; do
        before="$(load)"
        if [ "$who" = ours ]; then
          read -r time cpu <<<"$(ours "$format" "$WORK/ours-$format")"
        elif [ "$who" = base ]; then
          read -r time cpu <<<"$(ours "$format" "$WORK/base-$format" "$BASE")"
        elif [ "$who" = ffmpeg ]; then
          read -r time cpu <<<"$(tool "$format" "$WORK/ffmpeg-$format")"
        else
          read -r whole wholeCpu <<<"$(peer "$format" "$WORK/peer-$format")"
          read -r start startCpu <<<"$(peer "$format" "$WORK/peer-start" --start 1 --end 1)"
          time="$(awk -v a="$whole" -v b="$start" 'BEGIN{printf "%.3f", a - b}')"
          cpu="$(awk -v a="$wholeCpu" -v b="$startCpu" 'BEGIN{printf "%.3f", a - b}')"
          echo "   (Pencil2D whole ${whole} s, processor ${wholeCpu} s; start-up and load ${start} s, processor ${startCpu} s)"
        fi
        printf '%-6s %-4s round %d %-4s: export %7.2f s, processor %7.2f s (load %s)\n' \
          "$setting" "$format" "$round" "$who" "$time" "$cpu" "$before"
        echo "$setting $format $who $time $cpu" >>"$RESULTS"
      done
    done
  done
done
stop_loops

median() { sort -n | awk '{v[NR]=$1} END{if (NR) print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
echo "== medians of the export phase: time, processor time, and ours / theirs"
for setting in $SETTINGS; do
  for format in $FORMATS; do
    ot="$(awk -v s="$setting" -v f="$format" '$1==s && $2==f && $3=="ours" {print $4}' "$RESULTS" | median)"
    oc="$(awk -v s="$setting" -v f="$format" '$1==s && $2==f && $3=="ours" {print $5}' "$RESULTS" | median)"
    printf '%-6s %-4s ours     %7.2f s, processor %7.2f s\n' "$setting" "$format" "$ot" "$oc"
    for who in peer ffmpeg base; do
      tt="$(awk -v s="$setting" -v f="$format" -v w="$who" '$1==s && $2==f && $3==w {print $4}' "$RESULTS" | median)"
      [ -n "$tt" ] || continue
      tc="$(awk -v s="$setting" -v f="$format" -v w="$who" '$1==s && $2==f && $3==w {print $5}' "$RESULTS" | median)"
      awk -v s="$setting" -v f="$format" -v w="$who" -v ot="$ot" -v tt="$tt" -v oc="$oc" -v tc="$tc" 'BEGIN{
        name = w == "peer" ? "Pencil2D" : w == "base" ? "baseline" : w
        printf "%-6s %-4s %-8s %7.2f s, processor %7.2f s; ours / %s: time %.2f, processor %.2f\n",
               s, f, name, tt, tc, name, (tt > 0 ? ot / tt : 0), (tc > 0 ? oc / tc : 0)}'
    done
  done
done

[ -d "$WORK/peer-png" ] || peer png "$WORK/peer-png" >/dev/null
frames="$(ls "$FRAMES" | wc -l)"
# Both inputs at the scene's rate: the filter pairs frames by their times.
psnr() {
  local first=(-i "$1")
  [[ "$1" == *%* ]] && first=(-framerate 24 -i "$1")
  ffmpeg -hide_banner -nostats "${first[@]}" -framerate 24 -i "$2" -lavfi \
    "[0:v]scale=in_color_matrix=auto:in_range=auto,format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr=shortest=1" \
    -f null - 2>&1 | grep -o 'average:[^ ]*' | cut -d: -f2
}
echo "== against the scene's own frames ($frames of ours; PSNR in dB)"
echo "Pencil2D's PNG frames: $(ls "$WORK/peer-png" | wc -l), PSNR $(psnr "$WORK/peer-png/frame%04d.png" "$FRAMES/frame.%04d.png")"
if [[ " $FORMATS " == *" mp4 "* ]]; then
  for who in ours peer ffmpeg base; do
    movie="$WORK/$who-mp4/movie.mp4"
    [ -f "$movie" ] || continue
    count="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$movie")"
    echo "$who MP4: $count frames, $(stat -c %s "$movie") bytes, PSNR $(psnr "$movie" "$FRAMES/frame.%04d.png")"
  done
fi
