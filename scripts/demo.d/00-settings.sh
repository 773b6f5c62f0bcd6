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
# The desktop asks for the automatic interval on its first start; the demo answers it: one hour.
"$BREVANT" settings set "Milisegundos para proceso automatico" 3600000
"$BREVANT" settings set xtrFile "$ROOT/data/Transformation.xtr"
"$BREVANT" settings get xtrFile
