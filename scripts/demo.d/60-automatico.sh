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

# Mail, upload and registration go to servers of our own on 127.0.0.1 (ephemeral ports), stopped
# again when this step ends; when they cannot start, delivery stays off.
RECIBIDO="$DEMO/recibido"
rm -rf "$RECIBIDO"
mkdir -p "$RECIBIDO"
PEERS_LOG="$RECIBIDO"
source "$ROOT/scripts/lib/peers.sh"
CLAVE_FTP=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
peer_start SMTP_PORT smtp smtp_peer.py --dir "$RECIBIDO/correo" || true
peer_start FTP_PORT ftp ftp_peer.py --root "$RECIBIDO/ftp" --user portal --password "$CLAVE_FTP" --mkdir BrevantInvoice/1 || true
peer_start SOAP_PORT soap soap_peer.py --dir "$RECIBIDO/soap" || true
ENTREGA=off
if [ -n "$SMTP_PORT" ] && [ -n "$FTP_PORT" ] && [ -n "$SOAP_PORT" ]; then
  ENTREGA=on
  "$BREVANT" empresa set "$EMPRESA" EnvioEMail=T Email=facturas@demo.invalid CCp= Servidorpop3=127.0.0.1 \
    Puertopop3="$SMTP_PORT" Autentificacion=F Usuariomail= SubeFTP=T \
    WEBService="http://127.0.0.1:$SOAP_PORT/servicios/ws.asmx" >/dev/null
  printf '%s\n' "$CLAVE_FTP" | "$BREVANT" portal set host="127.0.0.1:$FTP_PORT" usuario=portal password=- ftps=F >/dev/null
  echo "Local servers: SMTP 127.0.0.1:$SMTP_PORT, FTP 127.0.0.1:$FTP_PORT, SOAP 127.0.0.1:$SOAP_PORT"
else
  "$BREVANT" empresa set "$EMPRESA" EnvioEMail=F SubeFTP=F WEBService= >/dev/null
  echo "Mail, upload and registration: off (the local servers could not start; see $RECIBIDO/*.err)"
fi

echo "-- brevantinvoice automatico (first pass)"
"$BREVANT" automatico
echo "-- brevantinvoice automatico (second pass: nothing new)"
before=$(ls -l --time-style=+%s.%N "$ALMACEN" | md5sum)
"$BREVANT" automatico 2>/dev/null
after=$(ls -l --time-style=+%s.%N "$ALMACEN" | md5sum)
[ "$before" = "$after" ] && echo "   digital store unchanged" || { echo "   the second pass wrote files" >&2; exit 1; }

if [ "$ENTREGA" = on ]; then
  peers_stop
  echo "-- the SMTP server received:"
  for j in "$RECIBIDO"/correo/*.json; do
    [ -f "$j" ] || continue
    /usr/bin/python3 - "$j" "${j%.json}.eml" <<'PY'
import email, email.header, email.policy, json, sys
rcpt = json.load(open(sys.argv[1]))["rcpt"]
m = email.message_from_binary_file(open(sys.argv[2], "rb"), policy=email.policy.default)
files = [p.get_filename() for p in m.iter_attachments()]
print("   to %s — \"%s\" — %s" % (", ".join(rcpt), m["subject"], " ".join(files)))
PY
  done
  echo "-- the FTP server received (BrevantInvoice/1):"
  ls -1 "$RECIBIDO/ftp/BrevantInvoice/1" | sed 's/^/   /'
  echo "-- the SOAP service received:"
  for j in "$RECIBIDO"/soap/*.json; do
    [ -f "$j" ] || continue
    /usr/bin/python3 -c 'import json,sys; o=json.load(open(sys.argv[1])); v=dict(o["values"]); print("  ", o["operation"], v.get("Documento",""), v.get("Total",""))' "$j"
  done
fi

echo "-- digital store $ALMACEN:"
ls -1 "$ALMACEN" | sed 's/^/   /'
for pdf in "$ALMACEN"/*.pdf; do
  echo "   $(basename "$pdf"): $(pdfinfo "$pdf" | grep -E '^Pages' | tr -s ' '), $(pdftotext "$pdf" - | grep -m1 -E '[0-9]{2}/100' || true)"
done
echo "-- tracking rows:"
"$BREVANT" seguimiento | cut -f2,3,7,10,13,14,15,18 | sed 's/^/   /'
