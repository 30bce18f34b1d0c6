#!/usr/bin/env bash
# Runs a benchmark (bench_longsession, say) inside a memory control group of
# its own with a hard limit, as a user's container or session slice holds the
# program, and tells afterwards whether the kernel killed it, how often the
# group ran out of memory and what it held at most. The group is made below
# this shell's own (cgroup v2 where its memory controller may be used there,
# else v1's memory hierarchy) and removed again on exit. Needs root.
#   bench/mainwindow/longsession-limit.sh LIMIT_MB PROGRAM [ARGUMENTS...]
#   e.g. longsession-limit.sh 800 build/bench/bench_longsession minutes=3 size=4k reader=1500
set -euo pipefail

LIMIT_MB="$1"
shift
LIMIT=$((LIMIT_MB * 1024 * 1024))
NAME="bench-limit-$$"
GROUP=""
KIND=""

v2_path="$(sed -n 's/^0:://p' /proc/self/cgroup)"
v1_path="$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)"
for root in /sys/fs/cgroup /sys/fs/cgroup/unified; do
  if [ -n "$v2_path" ] && grep -qw memory "$root${v2_path%/}/cgroup.subtree_control" 2>/dev/null; then
    GROUP="$root${v2_path%/}/$NAME"
    KIND=v2
    break
  fi
done
if [ -z "$GROUP" ] && [ -n "$v1_path" ] && [ -d /sys/fs/cgroup/memory ]; then
  GROUP="/sys/fs/cgroup/memory${v1_path%/}/$NAME"
  KIND=v1
fi
if [ -z "$GROUP" ]; then
  echo "no memory controller to make a group with" >&2
  exit 1
fi

mkdir "$GROUP"
cleanup() {
  # Whatever is left in the group goes back to this shell's own.
  if [ -f "$GROUP/cgroup.procs" ]; then
    while read -r pid; do echo "$pid" >"$(dirname "$GROUP")/cgroup.procs" 2>/dev/null || true; done <"$GROUP/cgroup.procs"
  fi
  rmdir "$GROUP" 2>/dev/null || true
}
trap cleanup EXIT
if [ "$KIND" = v2 ]; then
  echo "$LIMIT" >"$GROUP/memory.max"
else
  echo "$LIMIT" >"$GROUP/memory.limit_in_bytes"
fi
echo "group ($KIND) $GROUP, limit $LIMIT_MB MB"

status=0
sh -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' sh "$GROUP" "$@" || status=$?

if [ "$KIND" = v2 ]; then
  kills="$(sed -n 's/^oom_kill //p' "$GROUP/memory.events")"
  ooms="$(sed -n 's/^oom //p' "$GROUP/memory.events")"
  peak="$(cat "$GROUP/memory.peak" 2>/dev/null || echo -1)"
  echo "exit status $status; out of memory $ooms times, killed $kills times; peak use $((peak / 1048576)) MB (memory.events: $(tr '\n' ' ' <"$GROUP/memory.events"))"
else
  kills="$(sed -n 's/^oom_kill //p' "$GROUP/memory.oom_control")"
  peak="$(cat "$GROUP/memory.max_usage_in_bytes")"
  echo "exit status $status; killed $kills times; peak use $((peak / 1048576)) MB, limit reached $(cat "$GROUP/memory.failcnt") times"
fi
exit "$status"
