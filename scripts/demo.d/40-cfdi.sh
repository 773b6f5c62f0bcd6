# CFDI intake: the sample files through the shipped transformation, original strings and QR codes.
set -euo pipefail
for f in "$ROOT"/data/cfdi/*.xml; do
  name=$(basename "$f" .xml)
  echo "-- $name"
  "$BREVANT" cfdi "$f" --qr "$DEMO/$name-qr.png"
done
"$BREVANT" cfdi "$ROOT/data/cfdi/FA1002.xml" --json > "$DEMO/FA1002.json"
echo "QR images and FA1002.json in $DEMO"
