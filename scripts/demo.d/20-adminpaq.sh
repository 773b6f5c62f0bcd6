# The demo company's AdminPAQ database: built from its SQL script, reached through the ODBC DSN
# "ODBCBrevantInvoice" of the demo's own odbc.ini; then one document read through it.
set -euo pipefail
DB="$DEMO/adminpaq.db"
rm -f "$DB"
sqlite3 -bail "$DB" < "$ROOT/data/adminpaq/demo.sql"
cat > "$DEMO/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
UsageCount=1
INI
cat > "$DEMO/odbc.ini" <<INI
[ODBCBrevantInvoice]
Description=AdminPAQ demo company
Driver=SQLite3
Database=$DB
NoCreat=1
Timeout=2000
INI

# A data directory, the demo company on that DSN and its document types, unless an earlier step made them.
if [ -z "$("$BREVANT" settings get DirectorioDatos)" ]; then
  "$BREVANT" datos init "$DEMO/datos"
  "$BREVANT" settings set DirectorioDatos "$DEMO/datos"
fi
EMPRESA="Comercializadora Brevant Demo"
if ! "$BREVANT" empresa list | cut -f3 | grep -qx "$EMPRESA"; then
  "$BREVANT" empresa add "$EMPRESA" Alias=ODBCBrevantInvoice
fi
"$BREVANT" empresa selecciona "$EMPRESA"
TIPOS=$("$BREVANT" empresa selecciona "$EMPRESA" >/dev/null && "$BREVANT" tipo list)
for t in "FAC Factura" "NCR Nota_de_Crédito" "REM Remisión"; do
  set -- $t
  if ! printf '%s\n' "$TIPOS" | grep -q "	$1	"; then
    "$BREVANT" tipo add "IdDocuemnto=$1" "Documento=${2//_/ }"
  fi
done

echo "-- FA 1002 through ODBC: $("$BREVANT" documento --serie FA --folio 1002 --concepto FAC --csv | head -1 | tr ',' '\n' | wc -l) columns; some of each row:"
"$BREVANT" documento --serie FA --folio 1002 --concepto FAC \
  | grep -E '^(-- renglón|MGW10005_cnombrep01|MGW10010_cunidades|MGW10025_CNUMEROL01|ImporteconLetra)'
echo "-- REM folios from 2012-02-01:"
"$BREVANT" folios --concepto REM --desde 2012-02-01
