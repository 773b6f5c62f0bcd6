# The built-in layouts rendered for the demo documents: PDF in $DEMO/pdf, the first one also as PNG pages.
set -euo pipefail
mkdir -p "$DEMO/pdf"
for doc in "REM RE 7" "REM RE 8"; do
  set -- $doc
  "$BREVANT" plantilla --formato "$ROOT/data/templates/remision.rtm" --concepto "$1" --serie "$2" --folio "$3" \
    --salida "$DEMO/pdf/$2$3.pdf" >/dev/null
  echo "-- $2 $3: $(pdfinfo "$DEMO/pdf/$2$3.pdf" | grep -E '^Pages' | tr -s ' ') — $(pdftotext "$DEMO/pdf/$2$3.pdf" - | grep -m1 -E '[0-9]{2}/100')"
done
"$BREVANT" plantilla --formato "$ROOT/data/templates/remision.rtm" --concepto REM --serie RE --folio 7 \
  --salida "$DEMO/pdf/RE7.pdf" --png "$DEMO/png/RE7" | sed 's/^/   /'
