# Amounts in words: the totals of FA 1001 (pesos) and FA 1003 (dollars), as the document query writes them.
set -euo pipefail
"$BREVANT" letras 887.40 --moneda Pesos --cierre M.N.
"$BREVANT" letras 887.40 --idioma 9 --moneda Pesos --cierre M.N.
"$BREVANT" letras 1460.00 --moneda "Dólares" --cierre USD
"$BREVANT" numero 200000
