#!/usr/bin/env bash
# Sets up the demo environment under $BUILD/demo and runs the main job on the embedded demo data.
# Each subsystem adds its step as scripts/demo.d/NN-name.sh; they run in order with the variables below.
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
export DEMO="$BUILD/demo"
export BREVANT="$BUILD/src/app/brevantinvoice"
export BREVANT_SETTINGS="$DEMO/settings.ini"
export BREVANT_INSTALACION="$DEMO/instalacion.ini"
export BREVANT_LOGFILE="$DEMO/LogBrevantInvoice.txt"
export QT_QPA_PLATFORM=offscreen
export ROOT
rm -rf "$DEMO"
mkdir -p "$DEMO"
# The AdminPAQ demo database's ODBC data source (written by its step).
export ODBCINI="$DEMO/odbc.ini" ODBCSYSINI="$DEMO"
for step in "$ROOT"/scripts/demo.d/*.sh; do
  [ -f "$step" ] || continue
  echo "== $(basename "$step")"
  bash "$step"
done
echo
echo "Demo environment: $DEMO"
echo "  settings:      $BREVANT_SETTINGS"
echo "  installation:  $BREVANT_INSTALACION"
echo "  run log:       $BREVANT_LOGFILE"
echo "Try: BREVANT_SETTINGS=$BREVANT_SETTINGS BREVANT_INSTALACION=$BREVANT_INSTALACION $BREVANT help"
