#!/usr/bin/env bash
# deploy-dlls.sh DIR LIBDIR...: copies into DIR every DLL that the .exe and .dll files under DIR
# import, directly or through each other, from the given folders or the MinGW runtime; the DLLs
# found in none of them are Windows' own and are left to it (a missing one shows at the first
# start under Wine, which make windows-test does).
set -euo pipefail
DIR="$1"; shift
HOST=i686-w64-mingw32
SEARCH=("$@" "$(dirname "$($HOST-gcc-posix -print-libgcc-file-name)")" /usr/$HOST/lib)
declare -A seen=()
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$DIR" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
while [ ${#queue[@]} -gt 0 ]; do
  f="${queue[0]}"; queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    [ -e "$DIR/$dll" ] && continue
    found=""
    for d in "${SEARCH[@]}"; do
      if [ -e "$d/$dll" ]; then found="$d/$dll"; break; fi
    done
    if [ -n "$found" ]; then
      cp "$found" "$DIR/"
      queue+=("$DIR/$dll")
    fi
  done < <($HOST-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done
