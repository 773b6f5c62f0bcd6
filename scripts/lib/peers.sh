# Starts the delivery peers of tests/support (SMTP, FTP, SOAP) on 127.0.0.1 for a script, and stops
# every one of them when the script ends, whether it ends well or not. Source it, then:
#   peer_start VAR NAME SCRIPT ARGS...   starts tests/support/SCRIPT, puts its port in VAR
#   peers_stop                           stops them now (also run at exit)
# Output of each peer goes to $PEERS_LOG/NAME.out and .err. Peers are started directly, with
# standard input from /dev/null, so that the recorded pid is the peer's own and kill reaches it.
PEERS_SUPPORT=${PEERS_SUPPORT:-$ROOT/tests/support}
PEERS_LOG=${PEERS_LOG:-$(mktemp -d)}
PEER_PIDS=()

peers_stop() {
  local p
  for p in "${PEER_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PEER_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  PEER_PIDS=()
}

# An exit trap of the sourcing script is kept and runs after the peers are stopped.
PEERS_PREVIOUS_TRAP=$(trap -p EXIT | sed -E "s/^trap -- '(.*)' EXIT$/\1/")
trap 'peers_stop; eval "$PEERS_PREVIOUS_TRAP"' EXIT

peer_start() {
  local var=$1 name=$2 script=$3
  shift 3
  mkdir -p "$PEERS_LOG"
  /usr/bin/python3 "$PEERS_SUPPORT/$script" "$@" </dev/null >"$PEERS_LOG/$name.out" 2>"$PEERS_LOG/$name.err" &
  PEER_PIDS+=($!)
  local _
  for _ in $(seq 1 100); do
    if grep -q '^READY ' "$PEERS_LOG/$name.out" 2>/dev/null; then
      printf -v "$var" '%s' "$(awk '/^READY /{print $2; exit}' "$PEERS_LOG/$name.out")"
      return 0
    fi
    kill -0 "${PEER_PIDS[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  printf -v "$var" '%s' ""
  return 1
}
