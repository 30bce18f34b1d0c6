#!/usr/bin/env bash
# The program at rest, from two builds in turn: the one to measure and a
# baseline (an earlier version's build, in a tree of its own). Each is
# started as a user starts it with a scene, inside a private X server and a
# private sound server (a null sink), and left alone; after SETTLE seconds
# its processor time (and the sound server's) is taken over 10 s, beside its
# resident and anonymous memory. Printed for each build, then the ratios
# (lower is better for every figure).
#   bench/mainwindow/rest-beside.sh BASELINE_BUILD [BUILD] [SCENE]
# SCENE defaults to a small scene of 24 frames with a 10 s sound layer,
# generated here; give the reference scene of bench_scenescale
# (/tmp/quillmere-scenescale/reference.kw once it ran) for its memory, or
# "-" for no scene at all.
# MAPPINGS=N prints besides, for each build, where its resident memory lies:
# its memory map summed by what is mapped (each file, the main heap, the
# anonymous maps of the allocator's arenas and the threads' stacks, the X
# server's shared window pictures), the largest N, with its threads.
# A baseline is built e.g. with
#   git worktree add /tmp/base 5f4c581 && cmake -S /tmp/base -B /tmp/base/build \
#     -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/base/build --target quillmere
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BASELINE="$1"
BUILD="${2:-$ROOT/build}"
SCENE="${3:-}"
SETTLE="${SETTLE:-8}"
MAPPINGS="${MAPPINGS:-0}"
SPAN=10

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-rest

if [ -z "$SCENE" ]; then
  SCENE="$RUNTIME/sound.kw"
  python3 - "$SCENE" <<'PY'
import base64, math, struct, sys, uuid
rate, seconds, frames = 44100, 10, 24
samples = b"".join(struct.pack("<hh", s, s) for s in
                   (int(8000 * math.sin(i * 2 * math.pi * 440 / rate)) for i in range(rate * seconds)))
wav = (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt "
       + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16)
       + b"data" + struct.pack("<I", len(samples)) + samples)
layer = lambda name, kind: ('        <layer identifier="{%s}" name="%s" linked="no" visible="yes" type="%s">\n'
                            % (uuid.uuid4(), name, kind))
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE kw>\n<kw version="0.4">\n'
              '    <scene frameWidth="1920" frameHeight="1080" frameRange="1;%d" activeFrameNumber="1" '
              'activeLayerIndex="0" highestUsedLayerNumber="2" fps="24" totalNumberOfDrawings="0">\n'
              '        <layers>\n            <ordering>0;1</ordering>\n' % frames)
    out.write(layer("Sound", "audio"))
    out.write("            <offsetFrames>0</offsetFrames>\n            <originalAudioData>")
    out.write(base64.b64encode(wav).decode())
    out.write("</originalAudioData>\n        </layer>\n")
    out.write(layer("Notes", "annotation"))
    out.write("            <image>AAAAAAAAAAAAAAABCg==</image>\n" * frames)
    out.write("        </layer>\n        </layers>\n    </scene>\n</kw>\n")
PY
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

mappings() {
  echo "threads $(ls "/proc/$1/task" | wc -l), shared with the X server $(kib "$1" RssShmem) kB"
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "(anonymous: arenas, stacks, maps)"); next }
    $1 == "Rss:" { rss[name] += $2 }
    $1 == "Anonymous:" { anon[name] += $2 }
    END { for (n in rss) printf "%d\t%d\t%s\n", rss[n], anon[n], n }' "/proc/$1/smaps" |
    sort -rn | head -n "$MAPPINGS" |
    awk -F'\t' '{ printf "  %8.1f MiB resident %7.1f anonymous  %s\n", $1 / 1024, $2 / 1024, $3 }'
}

# name value lines for one build.
figures() {
  local home="$RUNTIME/home-$2"
  mkdir -p "$home"
  local args=()
  [ "$SCENE" != "-" ] && args=("$SCENE")
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    "$1/source/app/quillmere" "${args[@]}" >"$RUNTIME/$2.log" 2>&1 &
  local pid=$!
  sleep "$SETTLE"
  local hz; hz="$(getconf CLK_TCK)"
  local p0 s0 p1 s1
  p0="$(ticks "$pid")"; s0="$(ticks "$SOUND_SERVER_PID")"
  sleep "$SPAN"
  p1="$(ticks "$pid")"; s1="$(ticks "$SOUND_SERVER_PID")"
  echo "cores $(awk -v a="$p0" -v b="$p1" -v hz="$hz" -v s="$SPAN" 'BEGIN { printf "%.3f", (b - a) / hz / s }')"
  echo "server_cores $(awk -v a="$s0" -v b="$s1" -v hz="$hz" -v s="$SPAN" 'BEGIN { printf "%.3f", (b - a) / hz / s }')"
  echo "vmrss_mib $(awk -v k="$(kib "$pid" VmRSS)" 'BEGIN { printf "%.1f", k / 1024 }')"
  echo "rssanon_mib $(awk -v k="$(kib "$pid" RssAnon)" 'BEGIN { printf "%.1f", k / 1024 }')"
  [ "$MAPPINGS" -gt 0 ] && mappings "$pid" >"$RUNTIME/$2.mappings"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "scene: $SCENE; load before: $(cut -d' ' -f1 /proc/loadavg)"
new="$(figures "$BUILD" new)"
old="$(figures "$BASELINE" old)"
join <(sort <<<"$new") <(sort <<<"$old") |
  awk '{ printf "  %-14s %9.3f  baseline %9.3f  ratio %.3f\n", $1, $2, $3, ($3 > 0 ? $2 / $3 : 0) }'
if [ "$MAPPINGS" -gt 0 ]; then
  for build in new old; do
    echo "== where the $build build's memory lies"
    cat "$RUNTIME/$build.mappings"
  done
fi
