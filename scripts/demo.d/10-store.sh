# Local store of the demo: data directory, one company with two document types, selected.
set -euo pipefail
DATOS="$DEMO/datos"
"$BREVANT" datos init "$DATOS"
"$BREVANT" settings set DirectorioDatos "$DATOS"
mkdir -p "$DEMO/almacen"
EMPRESA="Comercializadora Brevant Demo"
"$BREVANT" empresa add "$EMPRESA" Alias=ODBCBrevantInvoice ALmacenDIgital="$DEMO/almacen" EmpresaFTPC=1 >/dev/null
"$BREVANT" empresa selecciona "$EMPRESA"
"$BREVANT" tipo add IdDocuemnto=FAC Documento=Factura DocumentoDigital=T \
  Formato="$ROOT/data/templates/factura.rtm" PrefijoXML=FA Directorio="$ROOT/data/cfdi" >/dev/null
"$BREVANT" tipo add IdDocuemnto=REM Documento=Remision DocumentoDigital=F \
  Formato="$ROOT/data/templates/remision.rtm" >/dev/null
echo "Local store:        $DATOS"
echo "  active company:   $("$BREVANT" settings get Empresa)"
echo "  digital store:    $DEMO/almacen"
echo "  document types:"
"$BREVANT" tipo list | cut -f1,3,4,5,12 | sed 's/^/    /'
