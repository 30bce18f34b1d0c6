#!/usr/bin/env bash
# Builds the fuzz targets (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; a project of its own under tests/fuzz, never
# part of the normal build) and runs one on its seed corpus: the scene
# reader's, or the one QUILLMERE_FUZZ_TARGET names (pictures: the picture
# decoders and the structure checks of pictures and sound). Arguments go to
# libFuzzer, e.g. -max_total_time=1800 -jobs=2 -workers=2. Inputs it finds
# are kept in the build tree's corpus folder of the target, crashes as
# crash-* files in the build tree.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLMERE_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${QUILLMERE_JOBS:-$(nproc)}"

bash "$ROOT/scripts/install-deps.sh"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$ROOT"
# Checkouts in other folders share the cache; debug info then names the
# folder of whichever checkout compiled an object first.
export CCACHE_NOHASHDIR=true
cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$BUILD" -j "$JOBS"

TARGET="${QUILLMERE_FUZZ_TARGET:-scenereader}"
case "$TARGET" in
  scenereader) DICT=kw.dict; CORPUS="$BUILD/corpus" ;;
  pictures) DICT=pictures.dict; CORPUS="$BUILD/corpus-pictures" ;;
  *) echo "no fuzz target $TARGET" >&2; exit 2 ;;
esac
mkdir -p "$CORPUS"
cd "$BUILD"
export QT_QPA_PLATFORM=offscreen
"./fuzz_$TARGET" -dict="$ROOT/tests/fuzz/$DICT" -max_len=65536 -rss_limit_mb=2048 \
                 -timeout=20 "$@" "$CORPUS" "$ROOT/tests/fuzz/corpus/$TARGET"
