#!/usr/bin/env bash
# Installs what the Windows build and its Wine run need on the Debian host: the i686 MinGW-w64
# compilers (posix threads model, for std::thread), autotools for the source packages, NSIS,
# 32-bit Wine and the i386 ODBC pieces Wine's odbc32 hands its calls to. Also adds deb-src entries
# beside the existing deb entries so `apt-get source` works. Idempotent. Kept out of install-deps.sh
# on purpose: `make test` must not carry any of this.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# deb-src beside every deb entry: same URIs, suites and components.
SRC_LIST=/etc/apt/sources.list.d/brevant-deb-src.sources
if [ ! -e "$SRC_LIST" ]; then
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    [ "$f" = "$SRC_LIST" ] && continue
    # Only Debian's own entries: the source packages come from there.
    grep -q 'debian' "$f" || continue
    awk 'BEGIN{RS="";ORS="\n\n"} /Types:[^\n]*deb/ && !/deb-src/ && /debian/ {sub(/Types:[^\n]*/,"Types: deb-src"); print}' "$f" >> "$tmp"
  done
  if [ -e /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep debian | sed 's/^deb /deb-src /' > "$tmp.list" || true
    if [ -s "$tmp.list" ] && ! grep -qE '^deb-src' /etc/apt/sources.list; then
      $SUDO install -m 0644 "$tmp.list" /etc/apt/sources.list.d/brevant-deb-src.list
    fi
  fi
  if [ -s "$tmp" ]; then $SUDO install -m 0644 "$tmp" "$SRC_LIST"; fi
  rm -f "$tmp" "$tmp.list"
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

PACKAGES=(
  # cross compilers and the Windows headers/import libraries
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  # unpacking and configuring the source packages
  dpkg-dev autoconf automake libtool pkg-config cmake ninja-build tcl make perl zip unzip
  # the installer
  nsis
  # running the program: 32-bit Wine, and the i386 ODBC driver manager library and SQLite driver
  # that Wine's odbc32 hands its calls to (the library alone: the unixodbc package's tools cannot
  # be installed for two architectures, and the host's own stay amd64)
  wine wine32:i386 libodbc2:i386 libsqliteodbc:i386
  # Wine's printers are CUPS queues: its i386 side needs the i386 libcups
  libcups2:i386
  # the host tools Qt's cross build uses (moc, rcc, uic)
  qt6-base-dev qt6-base-dev-tools
  # Qt's Spanish texts, shipped beside the program
  qt6-translations-l10n
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The package lists are read again only when something is missing or the source lists are new.
if [ ${#missing[@]} -gt 0 ] || ! apt-cache showsrc zlib 2>/dev/null | grep -q '^Package:'; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows host-deps: installing ${missing[*]}"
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
