#!/usr/bin/env bash
# Fast portability check: every source file under src/ compiles for Windows (syntax only, with the
# 32-bit MinGW-w64 compiler the Windows program is built with, UNICODE on, Qt's own headers taking
# their Windows paths). No glibc header is on the include path, so a POSIX call anywhere outside
# the platform seam (src/core/Platform_posix.cpp, which compiles to nothing here) fails it.
# Usage: check-windows.sh [SOURCE_ROOT]   (JOBS=N sets how many compile at once)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT"

CXX=${MINGW_CXX:-i686-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null; then
  echo "check-windows: $CXX is missing (bash scripts/install-deps.sh installs it)"
  exit 1
fi

# Files that still wait for their Windows form; each line names what it waits for. Empty it as they
# come: a file listed here that compiles is reported, so that the list cannot go stale.
PENDING=(
)

QT=/usr/include/x86_64-linux-gnu/qt6
ARCH_INCLUDE=/usr/include/x86_64-linux-gnu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only the headers of the libraries the sources use, not the folder they sit in beside glibc's.
inc=$work/include
mkdir -p "$inc/openssl" "$inc/libxslt"
link() { [ -e "$1" ] && ln -s "$1" "$inc/${2:-$(basename "$1")}"; return 0; }
link /usr/include/libxml2/libxml
link /usr/include/libexslt
link "$ARCH_INCLUDE/curl"
link /usr/include/qrencode.h
link /usr/include/sodium.h
link /usr/include/sodium
link /usr/include/xlsxwriter.h
link /usr/include/xlsxwriter
link /usr/include/duktape.h
link /usr/include/duk_config.h
# OpenSSL's and libxslt's headers are split between the common folder and the architecture's
# (opensslconf.h, xsltconfig.h).
for lib in openssl libxslt; do
  for h in /usr/include/$lib/*.h "$ARCH_INCLUDE"/$lib/*.h; do
    ln -sf "$h" "$inc/$lib/$(basename "$h")"
  done
done
# libxml2 was configured here with iconv and ICU, which MinGW lacks; its headers only name their
# types, so declaring those is enough for a syntax check.
printf '#pragma once\ntypedef void* iconv_t;\n' > "$inc/iconv.h"
mkdir -p "$inc/unicode"
printf '#pragma once\ntypedef struct UConverter UConverter;\ntypedef unsigned short UChar;\n' > "$inc/unicode/ucnv.h"

flags=(-std=c++20 -fsyntax-only -w -DUNICODE -D_UNICODE -DQT_NO_VERSION_TAGGING -DBREVANT_SINGLE_PROGRAM
       -I"$ROOT/src" -I"$inc" -I"$QT")
for m in "$QT"/Qt*/; do
  flags+=(-I"$m")
done

mapfile -t files < <(find src -name '*.cpp' | sort)
is_pending() { local f; for f in "${PENDING[@]}"; do [ "$f" = "$1" ] && return 0; done; return 1; }
export CXX work
printf '%s\n' "${flags[@]}" > "$work/flags"
compile() {
  mapfile -t fl < "$work/flags"
  local out=$work/log/${1//\//_}
  if "$CXX" "${fl[@]}" "$1" > "$out" 2>&1; then rm -f "$out"; touch "$out.ok"; fi
}
export -f compile
mkdir -p "$work/log"
start=$SECONDS
printf '%s\n' "${files[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} bash -c 'compile "$1"' _ {}

bad=0
stale=()
for f in "${files[@]}"; do
  log=$work/log/${f//\//_}
  if is_pending "$f"; then
    [ -e "$log.ok" ] && stale+=("$f")
    continue
  fi
  if [ ! -e "$log.ok" ]; then
    echo "== $f does not compile for Windows:"
    grep -E 'error|fatal' "$log" | head -20
    bad=1
  fi
done
for f in "${PENDING[@]}"; do
  [ -e "$f" ] || stale+=("$f")
done
if [ ${#stale[@]} -gt 0 ]; then
  echo "check-windows: compiles now or is gone, take it off the pending list: ${stale[*]}"
  bad=1
fi
if [ "$bad" -ne 0 ]; then
  echo "Windows portability check failed: call the operating system through src/core/Platform.h"
  exit 1
fi
echo "Windows portability check passed: ${#files[@]} files (${#PENDING[@]} pending) in $((SECONDS - start)) s"
