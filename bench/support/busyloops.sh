# Busy loops beside a bench: in this session (start_loops N) or in a session
# of their own (start_crowd N), which this kernel shares the processor with
# before nice counts. stop_loops ends both; call it from the EXIT trap.
LOOPS=()
CROWD=""
start_loops() {
  for _ in $(seq "$1"); do
    (while :; do :; done) &
    LOOPS+=("$!")
  done
}
# setsid runs in this process (a background job leads no group), so its id
# is the session's and the group's.
start_crowd() {
  setsid bash -c 'for _ in $(seq "$1"); do (while :; do :; done) & done; wait' crowd "$1" \
    </dev/null >/dev/null 2>&1 &
  CROWD=$!
}
stop_loops() {
  for pid in ${LOOPS[@]+"${LOOPS[@]}"}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${LOOPS[@]+"${LOOPS[@]}"}; do wait "$pid" 2>/dev/null || true; done
  LOOPS=()
  if [ -n "$CROWD" ]; then
    # The other session's leader and its loops: one process group.
    kill -- "-$CROWD" 2>/dev/null || true
    wait "$CROWD" 2>/dev/null || true
    CROWD=""
  fi
}
