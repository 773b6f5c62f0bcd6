# The built-in layouts rendered for every demo document: PDF in $DEMO/pdf (the CFDI through the
# transformation "xtrFile"), the first one also as PNG pages; each QR code read back.
set -euo pipefail
mkdir -p "$DEMO/pdf"
if [ -z "$("$BREVANT" settings get xtrFile)" ]; then
  "$BREVANT" settings set xtrFile "$ROOT/data/Transformation.xtr"
fi
for doc in "FAC FA 1001 factura" "FAC FA 1002 factura" "FAC FA 1003 factura" "FAC FA 1004 factura" \
           "NCR NC 51 notacredito" "REM RE 7 remision" "REM RE 8 remision"; do
  set -- $doc
  xml=()
  [ -f "$ROOT/data/cfdi/$2$3.xml" ] && xml=(--xml "$ROOT/data/cfdi/$2$3.xml")
  pdf="$DEMO/pdf/$2$3.pdf"
  "$BREVANT" plantilla --formato "$ROOT/data/templates/$4.rtm" "${xml[@]}" --concepto "$1" --serie "$2" --folio "$3" \
    --salida "$pdf" >/dev/null
  qr=""
  if [ ${#xml[@]} -gt 0 ] && command -v zbarimg >/dev/null; then
    pdftoppm -r 150 -png -singlefile "$pdf" "$DEMO/pdf/$2$3"
    qr=" — QR $(zbarimg -q --raw "$DEMO/pdf/$2$3.png" 2>/dev/null || true)"
  fi
  echo "-- $2 $3 ($4): $(pdfinfo "$pdf" | grep -E '^Pages' | tr -s ' ') — $(pdftotext "$pdf" - | grep -m1 -E '[0-9]{2}/100')$qr"
done
"$BREVANT" plantilla --formato "$ROOT/data/templates/factura.rtm" --xml "$ROOT/data/cfdi/FA1001.xml" \
  --concepto FAC --serie FA --folio 1001 --salida "$DEMO/pdf/FA1001.pdf" --png "$DEMO/png/FA1001" | sed 's/^/   /'
