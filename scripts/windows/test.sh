#!/usr/bin/env bash
# make windows-test: the Windows program (make windows) under 32-bit Wine, beside the Linux build
# (make build) on the same inputs. Each check prints what it ran and its result; the last line is
# the count. Everything runs in a fresh temporary folder with a fresh Wine prefix; every process it
# starts (Wine, the local SMTP/FTP/SOAP peers, a CUPS scheduler) is stopped when it ends, also on
# failure. Its capturas step rewrites the pictures in docs/capturas/windows.
#   WIN_CAPTURAS=DIR  where the Windows build's window pictures go (default docs/capturas/windows)
set -uo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$ROOT/scripts/windows/env.sh"
LINUX="${BUILD:-$ROOT/build}"; LINUX="$(cd "$LINUX" && pwd)/src/app/brevantinvoice"
VERSION=$(sed -n 's/^project(BrevantInvoice VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
STAGE="${WIN_BUILD:-$ROOT/build-win32}/stage/BrevantInvoice-$VERSION-win32"
EXE="$STAGE/brevantinvoice.exe"
CAPTURAS="${WIN_CAPTURAS:-$ROOT/docs/capturas/windows}"
WINE=/usr/lib/wine/wine
for f in "$LINUX" "$EXE" "$WINE"; do
  [ -e "$f" ] || { echo "windows-test: $f is missing (make build, make windows)" >&2; exit 2; }
done

T=$(mktemp -d /tmp/brevant-wintest.XXXXXX)
PIDS=()
export WINEARCH=win32 WINEPREFIX="$T/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  if [ "${KEEP:-}" = 1 ]; then echo "windows-test: left $T"; else rm -rf "$T"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The delivery peers of tests/support, stopped at exit before the rest.
PEERS_LOG="$T/peers"
source "$ROOT/scripts/lib/peers.sh"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=America/Mexico_City

passed=0; failed=0
ok()   { passed=$((passed + 1)); printf '   ok    %s\n' "$*"; }
bad()  { failed=$((failed + 1)); printf '   FAIL  %s\n' "$*"; }
# same WHAT FILE_A FILE_B: the two outputs agree (a short diff when they do not).
same() {
  if diff -q "$2" "$3" >/dev/null; then ok "$1"; else bad "$1"; diff "$2" "$3" | head -n 15 | sed 's/^/         /'; fi
}
ran()  { printf -- '-- %s\n' "$*"; }
now()  { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "== Wine prefix (win32) in $WINEPREFIX"
t0=$(now); "$WINE" wineboot -i >/dev/null 2>&1; echo "   made in $(secs "$t0" "$(now)") s"
# The fonts the layouts name, installed as on Windows (into its font folder), so that both programs
# lay out the pages with the same faces.
cp /usr/share/fonts/truetype/dejavu/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# The temporary folder on the drive the programs run from (Z:, this machine's root), where capturas
# describes its screen in a file.
mkdir -p "$T/temp"
for v in TEMP TMP; do "$WINE" reg add 'HKCU\Environment' /v $v /t REG_SZ /d "Z:${T//\//\\}\\temp" /f >/dev/null 2>&1; done

# The Windows program as a command: Windows' CR LF line ends become LF, its exit status is kept.
cat > "$T/brevant-win" <<SH
#!/usr/bin/env bash
set -o pipefail
"$WINE" "$EXE" "\$@" | tr -d '\r'
SH
chmod +x "$T/brevant-win"

# env_for WHO: one program's own environment (settings, installation file, run log, data, ODBC).
env_for() {
  local who=$1 d="$T/$1"
  mkdir -p "$d"
  export DEMO="$d" BREVANT_SETTINGS="$d/settings.ini" BREVANT_INSTALACION="$d/instalacion.ini"
  export BREVANT_LOGFILE="$d/LogBrevantInvoice.txt" ODBCINI="$d/odbc.ini" ODBCSYSINI="$d"
  export BREVANT_CLAVE="$d/clave.key"
  if [ "$who" = win ]; then
    B="$T/brevant-win"; ODBC_DRIVER=/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so
  else
    B="$LINUX"; ODBC_DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
  fi
}

# odbc_dsn DIR DSN DB: the AdminPAQ demo database's data source, as the tests and the demo make it.
odbc_dsn() {
  printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\n' "$ODBC_DRIVER" > "$1/odbcinst.ini"
  printf '[%s]\nDriver=SQLite3\nDatabase=%s\nNoCreat=1\nTimeout=2000\n' "$2" "$3" >> "$1/odbc.ini"
}

EMPRESA="Comercializadora Brevant Demo"
# setup WHO: the demo company over the demo AdminPAQ database, the invoice, credit-note and
# delivery-note types, the shipped transformation.
setup() {
  env_for "$1"
  local d="$DEMO"
  printf '[Correo]\nRemitente=facturas@demo.invalid\n' > "$BREVANT_INSTALACION"
  # AdminPAQ's driver hands text over in the machine's 8-bit code page: Windows-1252 under Wine,
  # UTF-8 on Linux; the database holds it as the driver will give it.
  local enc=UTF-8; [ "$1" = win ] && enc=CP1252
  iconv -f UTF-8 -t "$enc" "$ROOT/data/adminpaq/demo.sql" | sqlite3 -bail "$d/adminpaq.db"
  sqlite3 "$d/adminpaq.db" "UPDATE MGW10008 SET CFECHA = '$(date +%Y-%m-%d) 09:00:00' WHERE CSERIEDO01 = 'RE';"
  odbc_dsn "$d" ODBCBrevantInvoice "$d/adminpaq.db"
  mkdir -p "$d/almacen"
  "$B" settings set Tipodoc 0 && "$B" settings set xtrFile "$ROOT/data/Transformation.xtr" &&
  "$B" datos init "$d/datos" >/dev/null && "$B" settings set DirectorioDatos "$d/datos" &&
  "$B" empresa add "$EMPRESA" Alias=ODBCBrevantInvoice ALmacenDIgital="$d/almacen" EmpresaFTPC=1 excel=T >/dev/null &&
  "$B" empresa selecciona "$EMPRESA" >/dev/null &&
  "$B" tipo add IdDocuemnto=FAC Documento=Factura DocumentoDigital=T \
    Formato="$ROOT/data/templates/factura.rtm" PrefijoXML=FA Directorio="$ROOT/data/cfdi" >/dev/null &&
  "$B" tipo add IdDocuemnto=NCR "Documento=Nota de Crédito" DocumentoDigital=T \
    Formato="$ROOT/data/templates/notacredito.rtm" PrefijoXML=NC Directorio="$ROOT/data/cfdi" >/dev/null &&
  "$B" tipo add IdDocuemnto=REM Documento=Remision DocumentoDigital=F \
    Formato="$ROOT/data/templates/remision.rtm" >/dev/null
}

# Outputs of both programs on the same commands, in $T/WHO/out.
run_both() {  # NAME ARGS...: runs ARGS with each program, stdout and status to out/NAME
  local name=$1; shift
  for who in lin win; do
    env_for "$who"; mkdir -p "$DEMO/out"
    # Line ends aside (the Windows console writes CR LF), the outputs must be the same.
    "$B" "$@" 2> "$DEMO/out/$name.err" | tr -d '\r' > "$DEMO/out/$name"
    echo "exit ${PIPESTATUS[0]}" >> "$DEMO/out/$name"
  done
  same "$name" "$T/lin/out/$name" "$T/win/out/$name"
}

echo "== setting up both programs (store, company, document types, ODBC data source)"
for who in lin win; do
  if setup "$who" > "$T/setup-$who.log" 2>&1; then ok "setup ($who)"; else bad "setup ($who)"; tail -n 5 "$T/setup-$who.log"; fi
done

echo "== commands of the ground floor"
ran "help"
for who in lin win; do env_for "$who"; mkdir -p "$DEMO/out"; "$B" help 2>&1 | tr -d '\r' > "$DEMO/out/help"; done
# The texts may differ where a command says how it behaves on Windows; the commands may not.
for who in lin win; do sed -n 's/^  \([a-z-]*\) - .*/\1/p' "$T/$who/out/help" > "$T/$who/out/help.commands"; done
same "help lists the same $(grep -c '' "$T/lin/out/help.commands") commands" "$T/lin/out/help.commands" "$T/win/out/help.commands"
ran "letras 887.40 --moneda Pesos --cierre M.N. / --idioma 9 / 1460.00 Dólares USD"
run_both letras-pesos letras 887.40 --moneda Pesos --cierre M.N.
run_both letras-ingles letras 887.40 --idioma 9 --moneda Pesos --cierre M.N.
run_both letras-dolares letras 1460.00 --moneda "Dólares" --cierre USD
head -n 1 "$T/win/out/letras-pesos" | sed 's/^/         /'

echo "== CFDI intake and seal checks on the shipped samples"
for f in "$ROOT"/data/cfdi/*.xml; do
  n=$(basename "$f" .xml)
  ran "cfdi $n.xml --json; verifica $n.xml"
  run_both "cfdi-$n.json" cfdi "$f" --json
  run_both "verifica-$n" verifica "$f"
done
tail -n 3 "$T/win/out/verifica-FA1001" | sed 's/^/         /'

echo "== the AdminPAQ document query through ODBC (Wine's odbc32, the i386 unixODBC and SQLite driver)"
ran "documento --serie FA --folio 1002 --concepto FAC --csv"
run_both documento-FA1002 documento --serie FA --folio 1002 --concepto FAC --csv
echo "         $(head -n 1 "$T/win/out/documento-FA1002" | tr ',' '\n' | wc -l) columns, $(grep -c '' "$T/win/out/documento-FA1002") lines"
ran "folios --concepto REM --desde 2012-02-01"
run_both folios-REM folios --concepto REM --desde 2012-02-01

echo "== templates to PDF, compared page by page (text of each page)"
for doc in "FAC FA 1001 factura" "NCR NC 51 notacredito" "REM RE 7 remision"; do
  set -- $doc
  xml=(); [ -f "$ROOT/data/cfdi/$2$3.xml" ] && xml=(--xml "$ROOT/data/cfdi/$2$3.xml")
  ran "plantilla --formato $4.rtm ${xml[*]:+--xml $2$3.xml} --concepto $1 --serie $2 --folio $3 --salida $2$3.pdf"
  for who in lin win; do
    env_for "$who"
    t0=$(now)
    "$B" plantilla --formato "$ROOT/data/templates/$4.rtm" "${xml[@]}" --concepto "$1" --serie "$2" --folio "$3" \
      --salida "$DEMO/$2$3.pdf" > "$DEMO/plantilla-$2$3.log" 2>&1
    echo "$(secs "$t0" "$(now)")" > "$DEMO/plantilla-$2$3.time"
  done
  if [ -s "$T/win/$2$3.pdf" ] && [ -s "$T/lin/$2$3.pdf" ]; then
    pl=$(pdfinfo "$T/lin/$2$3.pdf" | awk '/^Pages/ { print $2 }'); pw=$(pdfinfo "$T/win/$2$3.pdf" | awk '/^Pages/ { print $2 }')
    if [ "$pl" = "$pw" ]; then ok "$2$3.pdf: $pw page(s) on both"; else bad "$2$3.pdf: $pl page(s) on Linux, $pw on Windows"; fi
    for ((p = 1; p <= pw; p++)); do
      for who in lin win; do
        pdftotext -f $p -l $p "$T/$who/$2$3.pdf" - | tr -s ' \n' ' ' > "$T/$who/$2$3.p$p.txt"
      done
      same "$2$3.pdf page $p: same text" "$T/lin/$2$3.p$p.txt" "$T/win/$2$3.p$p.txt"
    done
    echo "         fonts (Windows): $(pdffonts "$T/win/$2$3.pdf" | awk 'NR > 2 { print $1 }' | sort -u | tr '\n' ' ')"
  else
    bad "$2$3.pdf written by both ($(tail -n 2 "$T/win/plantilla-$2$3.log"))"
  fi
done
TIME_PLANTILLA_LIN=$(cat "$T/lin/plantilla-FA1001.time"); TIME_PLANTILLA_WIN=$(cat "$T/win/plantilla-FA1001.time")

echo "== automatico with mail, upload and registration to local peers (SMTP, FTP, SOAP on 127.0.0.1)"
for who in lin win; do
  env_for "$who"
  R="$DEMO/recibido"
  CLAVE=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
  PEERS_LOG="$R"
  peer_start SMTP_PORT smtp smtp_peer.py --dir "$R/correo" &&
  peer_start FTP_PORT ftp ftp_peer.py --root "$R/ftp" --user portal --password "$CLAVE" --mkdir BrevantInvoice/1 &&
  peer_start SOAP_PORT soap soap_peer.py --dir "$R/soap" || { bad "peers for $who: $(cat "$R"/*.err)"; peers_stop; continue; }
  "$B" empresa set "$EMPRESA" EnvioEMail=T Email=facturas@demo.invalid CCp= Servidorpop3=127.0.0.1 \
    Puertopop3="$SMTP_PORT" Autentificacion=F Usuariomail= SubeFTP=T \
    WEBService="http://127.0.0.1:$SOAP_PORT/servicios/ws.asmx" >/dev/null
  printf '%s\n' "$CLAVE" | "$B" portal set host="127.0.0.1:$FTP_PORT" usuario=portal password=- ftps=F >/dev/null
  [ "$who" = win ] && ran "automatico (SMTP $SMTP_PORT, FTP $FTP_PORT, SOAP $SOAP_PORT)"
  "$B" automatico > "$DEMO/automatico.log" 2>&1
  echo "exit $?" >> "$DEMO/automatico.log"
  "$B" seguimiento --csv | cut -d, -f2,3 | sort > "$DEMO/seguimiento.csv"
  peers_stop
  (cd "$R/correo" && ls *.eml 2>/dev/null | wc -l) > "$DEMO/correo.count"
  ls "$R/ftp/BrevantInvoice/1" 2>/dev/null | sort > "$DEMO/ftp.list"
  (ls "$R/soap"/*.json 2>/dev/null | wc -l) > "$DEMO/soap.count"
  ls "$DEMO/almacen" | sort > "$DEMO/almacen.list"
done
tail -n 1 "$T/win/automatico.log" | grep -qx 'exit 0' && ok "automatico ended well" || { bad "automatico ended well"; tail -n 8 "$T/win/automatico.log" | sed 's/^/         /'; }
mails=$(cat "$T/win/correo.count")
[ "$mails" -gt 0 ] && ok "mails received: $mails" || bad "mails received: none"
same "mails: as many as from Linux" "$T/lin/correo.count" "$T/win/correo.count"
[ -s "$T/win/ftp.list" ] && ok "uploaded: $(tr '\n' ' ' < "$T/win/ftp.list")" || bad "uploaded: nothing"
same "uploads: the same files as from Linux" "$T/lin/ftp.list" "$T/win/ftp.list"
regs=$(cat "$T/win/soap.count")
[ "$regs" -gt 0 ] && ok "registrations: $regs" || bad "registrations: none"
same "registrations: as many as from Linux" "$T/lin/soap.count" "$T/win/soap.count"
[ -s "$T/win/seguimiento.csv" ] && ok "tracking rows: $(grep -c '' "$T/win/seguimiento.csv")" || bad "tracking rows: none"
same "tracking rows: the same documents as from Linux" "$T/lin/seguimiento.csv" "$T/win/seguimiento.csv"
same "digital store: the same files as from Linux" "$T/lin/almacen.list" "$T/win/almacen.list"

echo "== the .xls files read back with xlrd"
ran "python3 -c 'xlrd.open_workbook(...)' on each .xls of the digital store"
for who in lin win; do
  /usr/bin/python3 - "$T/$who/almacen" > "$T/$who/xls.txt" 2>&1 <<'PY'
import glob, os, sys, xlrd
for f in sorted(glob.glob(os.path.join(sys.argv[1], "*.xls"))):
    b = xlrd.open_workbook(f)
    for s in b.sheets():
        print(os.path.basename(f), s.name, s.nrows, s.ncols, s.row_values(0)[:3] if s.nrows else [])
PY
done
if [ -s "$T/win/xls.txt" ] && ! grep -q Error "$T/win/xls.txt"; then ok "xlrd reads $(grep -c '' "$T/win/xls.txt") sheet(s)"; else bad "xlrd reads the .xls files: $(tail -n 1 "$T/win/xls.txt")"; fi
same "xls: the same sheets, rows and columns as from Linux" "$T/lin/xls.txt" "$T/win/xls.txt"

echo "== printers: a private CUPS scheduler with one file printer, which Wine offers as a Windows printer"
# Wine's printing goes to CUPS: a scheduler of our own on a socket in the temporary folder, its one
# queue writing to a file, stands for the printer.
C="$T/cups"; mkdir -p "$C"/{spool,cache,state,log,run,out}
# The queue's backend runs as CUPS's own user: it must reach the output folder.
chmod o+x "$T" "$C"; chmod 1777 "$C/out"
printf 'Listen %s/run/cups.sock\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n' "$C" > "$C/cupsd.conf"
printf 'ServerRoot %s\nRequestRoot %s/spool\nCacheDir %s/cache\nStateDir %s/state\nTempDir %s/spool\nErrorLog %s/log/error_log\nAccessLog %s/log/access_log\nPageLog %s/log/page_log\nSystemGroup root\nSandboxing Relaxed\nFileDevice Yes\n' "$C" "$C" "$C" "$C" "$C" "$C" "$C" "$C" > "$C/cups-files.conf"
cp /etc/cups/raw.types /etc/cups/raw.convs "$C/"
/usr/sbin/cupsd -f -c "$C/cupsd.conf" -s "$C/cups-files.conf" > "$C/cupsd.out" 2>&1 &
PIDS+=($!)
export CUPS_SERVER="$C/run/cups.sock"
for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpadmin -p ArchivoPDF -E -v "file://$C/out/impreso.prn" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd >/dev/null 2>&1 &&
  lpadmin -d ArchivoPDF >/dev/null 2>&1 || echo "         (no private CUPS queue: $(tail -n 2 "$C/cupsd.out"))"
/usr/lib/wine/wineserver -k 2>/dev/null || true   # Wine reads the printers when it starts
env_for win
ran "impresoras"
"$B" impresoras > "$T/win/impresoras.txt" 2>&1; st=$?
sed 's/^/         /' "$T/win/impresoras.txt"
[ $st -eq 0 ] && ok "impresoras ran (exit 0)" || bad "impresoras (exit $st)"
if grep -qx '\* ArchivoPDF' "$T/win/impresoras.txt"; then
  ok "the file printer is listed, as the default"
  ran "plantilla --formato factura.rtm --xml FA1001.xml ... --imprimir --impresora ArchivoPDF"
  "$B" plantilla --formato "$ROOT/data/templates/factura.rtm" --xml "$ROOT/data/cfdi/FA1001.xml" --concepto FAC \
    --serie FA --folio 1001 --imprimir --impresora ArchivoPDF > "$T/win/print.log" 2>&1; st=$?
  for _ in $(seq 100); do [ -s "$C/out/impreso.prn" ] && [ -z "$(lpstat -o 2>/dev/null)" ] && break; sleep 0.1; done
  pages=$(grep -a '^%%Pages: [0-9]' "$C/out/impreso.prn" 2>/dev/null | tail -n 1 | awk '{ print $2 }')
  [ $st -eq 0 ] && [ "${pages:-0}" -ge 1 ] &&
    ok "printed: job $(head -n 1 "$T/win/print.log"), $(du -k "$C/out/impreso.prn" | cut -f1) kB of PostScript, $pages page(s)" ||
    bad "print to ArchivoPDF (exit $st): $(tail -n 2 "$T/win/print.log")"
else
  bad "the file printer is listed"
fi
unset CUPS_SERVER

echo "== 100 documents in one automatico pass (delivery off), timed on both"
for who in lin win; do
  env_for "$who"
  D="$T/$who-lote"; mkdir -p "$D/origen" "$D/almacen" "$D/datos"
  export BREVANT_SETTINGS="$D/settings.ini" BREVANT_INSTALACION="$D/instalacion.ini" BREVANT_LOGFILE="$D/log.txt"
  export ODBCINI="$D/odbc.ini" ODBCSYSINI="$D" BREVANT_CLAVE="$D/clave.key"
  : > "$BREVANT_INSTALACION"
  enc=UTF-8; [ "$who" = win ] && enc=CP1252
  { iconv -f UTF-8 -t "$enc" "$ROOT/data/adminpaq/demo.sql"; cat <<'SQL'
CREATE TEMP TABLE n(i INTEGER);
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 100) INSERT INTO n SELECT i FROM s;
CREATE TEMP TABLE dd AS SELECT * FROM MGW10008, n WHERE CIDDOCUM01 = 101;
UPDATE dd SET CIDDOCUM01 = 200000 + i, CSERIEDO01 = 'FG', CFOLIO = i;
ALTER TABLE dd DROP COLUMN i;
INSERT INTO MGW10008 SELECT * FROM dd;
CREATE TEMP TABLE mm AS SELECT * FROM MGW10010, n WHERE CIDDOCUM01 = 101;
UPDATE mm SET CIDDOCUM01 = 200000 + i, CIDMOVIM01 = 10000000 + i * 10 + CNUMEROM01;
ALTER TABLE mm DROP COLUMN i;
INSERT INTO MGW10010 SELECT * FROM mm;
ANALYZE;
SQL
  } | sqlite3 -bail "$D/adminpaq.db"
  odbc_dsn "$D" Lote "$D/adminpaq.db"
  for i in $(seq 100); do
    sed "s/serie=\"FA\" folio=\"1001\"/serie=\"FG\" folio=\"$i\"/" "$ROOT/data/cfdi/FA1001.xml" > "$D/origen/FAG$i.xml"
  done
  { "$B" settings set xtrFile "$ROOT/data/Transformation.xtr" && "$B" datos init "$D/datos" &&
    "$B" settings set DirectorioDatos "$D/datos" &&
    "$B" empresa add Lote Alias=Lote ALmacenDIgital="$D/almacen" EmpresaFTPC=1 EnvioEMail=F SubeFTP=F WEBService= &&
    "$B" empresa selecciona Lote &&
    "$B" tipo add IdDocuemnto=FAC Documento=Factura DocumentoDigital=T PrefijoXML=FA Directorio="$D/origen" \
      Formato="$ROOT/data/templates/factura.rtm"; } > "$D/setup.log" 2>&1
  t0=$(now)
  "$B" automatico > "$D/automatico.log" 2>&1; st=$?
  echo "$(secs "$t0" "$(now)")" > "$D/time"
  echo "$st $(ls "$D/almacen"/*.pdf 2>/dev/null | wc -l)" > "$D/result"
done
read -r st pdfs < "$T/win-lote/result"
[ "$st" = 0 ] && [ "$pdfs" = 100 ] && ok "Windows pass: 100 PDFs" || { bad "Windows pass: exit $st, $pdfs PDFs"; tail -n 5 "$T/win-lote/automatico.log" | sed 's/^/         /'; }
TIME_LOTE_LIN=$(cat "$T/lin-lote/time"); TIME_LOTE_WIN=$(cat "$T/win-lote/time")

echo "== the Windows build's windows (capturas)"
env_for win
ran "capturas $CAPTURAS"
mkdir -p "$CAPTURAS"
"$B" capturas "$CAPTURAS" > "$T/win/capturas.log" 2>&1; st=$?
if [ $st -eq 0 ]; then
  ok "capturas: $(ls "$CAPTURAS"/*.png 2>/dev/null | wc -l) pictures in ${CAPTURAS#$ROOT/}"
else
  bad "capturas (exit $st): $(tail -n 3 "$T/win/capturas.log")"
fi

SETUP="$ROOT/dist/BrevantInvoice-$VERSION-win32-setup.exe"
if [ -e "$SETUP" ]; then
  echo "== the installer, silent, into the Wine prefix, then the uninstaller"
  ran "$(basename "$SETUP") /S"
  DEST="$WINEPREFIX/drive_c/Program Files/BrevantSys/BrevantInvoice"
  MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/BrevantInvoice"
  "$WINE" "$SETUP" /S > "$T/setup.log" 2>&1; st=$?
  [ $st -eq 0 ] && [ -e "$DEST/brevantinvoice.exe" ] && [ -e "$DEST/platforms/qwindows.dll" ] &&
    ok "installed into C:\\Program Files\\BrevantSys\\BrevantInvoice" || bad "installed (exit $st)"
  [ -e "$MENU/BrevantInvoice.lnk" ] && ok "Start-menu entry" || bad "Start-menu entry"
  "$WINE" reg query 'HKLM\SOFTWARE\BrevantSys\BrevantInvoice' > /dev/null 2>&1 && ok "settings key HKLM\\SOFTWARE\\BrevantSys\\BrevantInvoice" ||
    bad "settings key"
  got=$(env -u BREVANT_SETTINGS "$WINE" "$DEST/brevantinvoice.exe" letras 1 2>&1 | tr -d '\r' | head -n 1)
  [ -n "$got" ] && ok "the installed program runs: letras 1 = $got" || bad "the installed program runs"
  ran "uninstall.exe /S"
  # The uninstaller runs from a copy of itself in the temporary folder: wait for Wine to go idle.
  "$WINE" "$DEST/uninstall.exe" /S > "$T/uninstall.log" 2>&1
  /usr/lib/wine/wineserver -w
  [ ! -e "$DEST/brevantinvoice.exe" ] && [ ! -e "$MENU/BrevantInvoice.lnk" ] && ok "uninstalled" || bad "uninstalled"
fi

echo "== whole-process times (seconds, one run each)"
printf '   %-42s %8s %8s %7s\n' "" Linux Wine ratio
printf '   %-42s %8s %8s %7s\n' "plantilla FA1001 (factura.rtm) to PDF" "$TIME_PLANTILLA_LIN" "$TIME_PLANTILLA_WIN" \
  "$(awk -v a="$TIME_PLANTILLA_LIN" -v b="$TIME_PLANTILLA_WIN" 'BEGIN { printf "%.1f", b / a }')"
printf '   %-42s %8s %8s %7s\n' "automatico, 100 new documents" "$TIME_LOTE_LIN" "$TIME_LOTE_WIN" \
  "$(awk -v a="$TIME_LOTE_LIN" -v b="$TIME_LOTE_WIN" 'BEGIN { printf "%.1f", b / a }')"

echo "windows-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
