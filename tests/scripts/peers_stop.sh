#!/usr/bin/env bash
# A script that starts the delivery peers and then fails must leave none of them running, and an
# exit trap of its own must still run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

set +e
ROOT=$ROOT WORK=$WORK bash -c '
  set -euo pipefail
  trap "touch \"$WORK/own-trap-ran\"" EXIT
  PEERS_LOG="$WORK/log"
  source "$ROOT/scripts/lib/peers.sh"
  peer_start SMTP smtp smtp_peer.py --dir "$WORK/correo"
  peer_start FTP ftp ftp_peer.py --root "$WORK/ftp" --user u --password p
  peer_start SOAP soap soap_peer.py --dir "$WORK/soap"
  echo "${PEER_PIDS[*]}" > "$WORK/pids"
  [ -n "$SMTP" ] && [ -n "$FTP" ] && [ -n "$SOAP" ]
  false
'
rc=$?
set -e
[ "$rc" -ne 0 ] || { echo "the failing script exited 0"; exit 1; }
[ -s "$WORK/pids" ] || { echo "the peers did not start: $(cat "$WORK"/log/*.err)"; exit 1; }
[ -f "$WORK/own-trap-ran" ] || { echo "the script's own exit trap was lost"; exit 1; }
for p in $(cat "$WORK/pids"); do
  if kill -0 "$p" 2>/dev/null; then
    echo "peer $p still running after the script ended"
    kill "$p"
    exit 1
  fi
done
echo "every peer stopped"
