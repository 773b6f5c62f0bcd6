# Machine-wide settings of the demo.
set -euo pipefail
cat > "$BREVANT_INSTALACION" <<INI
[Correo]
Remitente=facturas@demo.invalid
ServidorSMTP=127.0.0.1
[Servicio]
URL=http://127.0.0.1:8089/servicios/ws.asmx
[Splash]
Contacto=soporte@demo.invalid  www.demo.invalid
INI
"$BREVANT" settings set Tipodoc 0
"$BREVANT" settings set xtrFile "$ROOT/data/Transformation.xtr"
"$BREVANT" settings get xtrFile
