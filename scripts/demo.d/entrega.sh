# Mail, portal upload and web registration of the demo, sourced by 60-automatico.sh: the three test
# peers of tests/support on 127.0.0.1 (SMTP with STARTTLS and AUTH under a demo authority, FTP with
# BrevantInvoice/1, SOAP), the demo company pointed at them, and entrega_fin to show what arrived.
# Run on its own (as a demo step) it does nothing.
[ "${BASH_SOURCE[0]}" != "$0" ] || exit 0

ENTREGA_DIR="$DEMO/entrega"
mkdir -p "$ENTREGA_DIR"
ENTREGA_PIDS=()
entrega_para() {
  for p in "${ENTREGA_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${ENTREGA_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  ENTREGA_PIDS=()
}
trap entrega_para EXIT

# entrega_peer VAR SCRIPT ARGS...: starts tests/support/SCRIPT and puts its port in VAR.
entrega_peer() {
  local var=$1 nombre=$2; shift 2
  /usr/bin/python3 "$ROOT/tests/support/$nombre" "$@" </dev/null >"$ENTREGA_DIR/$nombre.out" 2>"$ENTREGA_DIR/$nombre.err" &
  ENTREGA_PIDS+=($!)
  for _ in $(seq 100); do
    if grep -q '^READY ' "$ENTREGA_DIR/$nombre.out" 2>/dev/null; then
      printf -v "$var" '%s' "$(awk '{ print $2; exit }' "$ENTREGA_DIR/$nombre.out")"
      return 0
    fi
    sleep 0.1
  done
  echo "$nombre did not start: $(cat "$ENTREGA_DIR/$nombre.err")" >&2
  return 1
}

bash "$ROOT/tests/support/certs.sh" "$ENTREGA_DIR/certs"
SMTP_CLAVE=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
FTP_CLAVE=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
entrega_peer SMTP_PORT smtp_peer.py --dir "$ENTREGA_DIR/correo" --cert "$ENTREGA_DIR/certs/server.pem" \
  --key "$ENTREGA_DIR/certs/server.key" --user facturas --password "$SMTP_CLAVE"
entrega_peer FTP_PORT ftp_peer.py --root "$ENTREGA_DIR/portal" --user portal --password "$FTP_CLAVE" --mkdir BrevantInvoice/1
entrega_peer SOAP_PORT soap_peer.py --dir "$ENTREGA_DIR/servicio"

# The demo authority is trusted on top of the system's; short time-outs for a local demo.
printf '\n[Red]\nArchivoCA=%s\nTiempoConexion=5000\nTiempoEspera=10000\n' "$ENTREGA_DIR/certs/ca.pem" >>"$BREVANT_INSTALACION"
printf '%s' "$FTP_CLAVE" | "$BREVANT" portal set host="127.0.0.1:$FTP_PORT" usuario=portal password=- >/dev/null
printf '%s' "$SMTP_CLAVE" | "$BREVANT" empresa set "$EMPRESA" Email=facturas@demo.test CCp=copia@demo.test \
  Servidorpop3=127.0.0.1 Puertopop3="$SMTP_PORT" Autentificacion=T Usuariomail=facturas Passwordmail=- \
  EnvioEMail=T SubeFTP=T WEBService="http://127.0.0.1:$SOAP_PORT/servicios/ws.asmx" UsuarioWS=demo >/dev/null
printf 'demo-ws' | "$BREVANT" empresa set "$EMPRESA" Password=- >/dev/null
echo "Mail, upload and registration: SMTP 127.0.0.1:$SMTP_PORT (STARTTLS), FTP 127.0.0.1:$FTP_PORT, SOAP 127.0.0.1:$SOAP_PORT"

entrega_fin() {
  echo "-- delivered:"
  echo "   mails received: $(ls "$ENTREGA_DIR/correo"/*.eml 2>/dev/null | wc -l) (in $ENTREGA_DIR/correo)"
  echo "   files on the portal: $(ls "$ENTREGA_DIR/portal/BrevantInvoice/1" | tr '\n' ' ')"
  echo "   registrations: $(ls "$ENTREGA_DIR/servicio"/*.json 2>/dev/null | wc -l) (in $ENTREGA_DIR/servicio)"
  if grep -qF -e "$SMTP_CLAVE" -e "$FTP_CLAVE" "$BREVANT_LOGFILE" "$BREVANT_INSTALACION" "$DEMO"/datos/* 2>/dev/null; then
    echo "   a password was found in the clear" >&2
    return 1
  fi
  entrega_para
}
