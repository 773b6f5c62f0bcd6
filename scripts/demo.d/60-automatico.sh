# The main job: the automatic process over the demo company. Its fiscal types take the sample CFDI
# files of data/cfdi, the non-fiscal one the AdminPAQ folios of the last three days (the two
# remisiones are dated today in the demo's copy of the database). Every document gets its PDF, its
# spreadsheet, its XML copy in the digital store and its tracking row; a second pass writes nothing.
set -euo pipefail
EMPRESA="Comercializadora Brevant Demo"
ALMACEN="$DEMO/almacen"
mkdir -p "$ALMACEN"
"$BREVANT" empresa selecciona "$EMPRESA" >/dev/null
"$BREVANT" empresa set "$EMPRESA" ALmacenDIgital="$ALMACEN" excel=T EmpresaFTPC=1 >/dev/null

# The note of credit takes the NC files; the invoice type (FA) was set up with the store.
tipo_id() { "$BREVANT" tipo list | awk -F'\t' -v c="$1" '$0 ~ "\t" c "\t" { print $1; exit }'; }
"$BREVANT" tipo set "$(tipo_id NCR)" PrefijoXML=NC Directorio="$ROOT/data/cfdi" \
  Formato="$ROOT/data/templates/notacredito.rtm" >/dev/null
HOY=$(date +%Y-%m-%d)
sqlite3 "$DEMO/adminpaq.db" "UPDATE MGW10008 SET CFECHA = '$HOY 09:00:00' WHERE CSERIEDO01 = 'RE';"

# Mail, upload and registration: local servers on 127.0.0.1 when the demo has them, else off.
ENTREGA=off
if [ -f "$ROOT/scripts/demo.d/entrega.sh" ]; then
  # shellcheck source=/dev/null
  . "$ROOT/scripts/demo.d/entrega.sh" && ENTREGA=on || ENTREGA=off
fi
if [ "$ENTREGA" = off ]; then
  "$BREVANT" empresa set "$EMPRESA" EnvioEMail=F SubeFTP=F WEBService= >/dev/null
  echo "Mail, upload and registration: off (no local servers in this demo)"
fi

echo "-- brevantinvoice automatico (first pass)"
"$BREVANT" automatico
echo "-- brevantinvoice automatico (second pass: nothing new)"
before=$(ls -l --time-style=+%s.%N "$ALMACEN" | md5sum)
"$BREVANT" automatico 2>/dev/null
after=$(ls -l --time-style=+%s.%N "$ALMACEN" | md5sum)
[ "$before" = "$after" ] && echo "   digital store unchanged" || { echo "   the second pass wrote files" >&2; exit 1; }

if [ "$ENTREGA" = on ] && declare -F entrega_fin >/dev/null; then
  entrega_fin
fi

echo "-- digital store $ALMACEN:"
ls -1 "$ALMACEN" | sed 's/^/   /'
for pdf in "$ALMACEN"/*.pdf; do
  echo "   $(basename "$pdf"): $(pdfinfo "$pdf" | grep -E '^Pages' | tr -s ' '), $(pdftotext "$pdf" - | grep -m1 -E '[0-9]{2}/100' || true)"
done
echo "-- tracking rows:"
"$BREVANT" seguimiento | cut -f2,3,7,10,13,14,15,18 | sed 's/^/   /'
