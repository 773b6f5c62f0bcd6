#!/usr/bin/env bash
# Pictures of the desktop for the README: `make demo` first, then every window drawn offscreen on a
# 1366x768 screen (brevantinvoice capturas), and the main window with its frame under Xvfb and a
# window manager, so that its caption can be judged as an operator sees it.
# The framed picture needs openbox, x11-apps and imagemagick (only for this step; no test needs them):
#   apt-get install --no-install-recommends openbox x11-apps imagemagick
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-docs/capturas}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
DEMO="$BUILD/demo"
BREVANT="$BUILD/src/app/brevantinvoice"
bash "$ROOT/scripts/demo.sh" "$BUILD" >/dev/null
export BREVANT_SETTINGS="$DEMO/settings.ini" BREVANT_INSTALACION="$DEMO/instalacion.ini"
export BREVANT_LOGFILE="$DEMO/LogBrevantInvoice.txt" ODBCINI="$DEMO/odbc.ini" ODBCSYSINI="$DEMO"
QT_QPA_PLATFORM=offscreen "$BREVANT" capturas "$OUT"

for tool in Xvfb openbox xwd convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "capturas: $tool missing, no framed picture of the main window" >&2
    exit 0
  fi
done
PANTALLA=:57
Xvfb "$PANTALLA" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill "$APP" "$WM" "$XVFB" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$PANTALLA openbox >/dev/null 2>&1 &
WM=$!
sleep 1
DISPLAY=$PANTALLA QT_QPA_PLATFORM=xcb "$BREVANT" >/dev/null 2>&1 &
APP=$!
sleep 4
# The whole screen, cut down to the window and its frame (the root window is one flat colour).
xwd -root -silent -display "$PANTALLA" | convert xwd:- -trim +repage "$OUT/principal-marco.png"
echo "$OUT/principal-marco.png"
