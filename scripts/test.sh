#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# inside a private X server (software OpenGL) and a private PulseAudio daemon
# with a null sink, both stopped again on exit. Exits with ctest's status.
# QUILLMERE_BUILD_DIR picks another build tree, QUILLMERE_CMAKE_ARGS adds
# (whitespace-separated) arguments to its configuration.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLMERE_BUILD_DIR:-$ROOT/build}"
JOBS="${QUILLMERE_JOBS:-$(nproc)}"
read -r -a CMAKE_ARGS <<<"${QUILLMERE_CMAKE_ARGS:-}"

bash "$ROOT/scripts/install-deps.sh"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$ROOT"
# Checkouts in other folders share the cache; debug info then names the
# folder of whichever checkout compiled an object first.
export CCACHE_NOHASHDIR=true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache ${CMAKE_ARGS[@]+"${CMAKE_ARGS[@]}"}
cmake --build "$BUILD" -j "$JOBS"

source "$ROOT/scripts/headless.sh"
start_headless /tmp/quillmere-test || exit 1

# No session bus: one that is not named is started on demand, by a fork of
# the test while its other threads run, and under the sanitizer that child
# can stop for good on the allocator's lock (the accessibility bridge asks
# for the bus as a sheet's header gets its model). Naming a bus that is not
# there fails at once instead.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$RUNTIME/no-session-bus"
status=0
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure "$@" || status=$?
# The playback and worker tests once more on two cores, as a small machine
# runs them: two workers sharing the cores with the GUI thread. Only after a whole run,
# unless QUILLMERE_TWO_CORES=1 asks for it (0 leaves it out).
TWO_CORES="${QUILLMERE_TWO_CORES:-$([ $# -eq 0 ] && echo 1 || echo 0)}"
if [ "$TWO_CORES" = 1 ]; then
  if taskset -c 0,1 true 2>/dev/null; then
    echo "== The playback and worker tests on two cores"
    taskset -c 0,1 ctest --test-dir "$BUILD" -j 2 --output-on-failure \
      -R '^(app\.playback|libmodel\.(workers|display))\.' || status=$?
  else
    echo "== Cores 0 and 1 are not this process's to use: no run on two cores" >&2
  fi
fi
exit $status
