#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Idempotent: packages already present are left alone and apt is not touched at all.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config ninja-build git
  g++-mingw-w64-i686-posix mingw-w64-i686-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc
  libgl-dev libglx-dev libvulkan-dev
  # libraries
  libxml2-dev libxslt1-dev libqrencode-dev libcurl4-openssl-dev unixodbc unixodbc-dev
  libsqliteodbc libsodium-dev libcups2-dev sqlite3 libxlsxwriter-dev libssl-dev
  # the shared store on a PostgreSQL server (and the server the tests start)
  libqt6sql6-psql postgresql postgresql-client
  fonts-dejavu-core fontconfig
  # the template scripts' engine, built from its source
  duktape-dev
  # Qt's own dialogs and buttons in Spanish
  qt6-translations-l10n
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-aiosmtpd python3-pyftpdlib python3-openssl python3-spyne python3-xlrd python3-lxml
  openssl ca-certificates cups cups-client cups-bsd printer-driver-cups-pdf
  poppler-utils zbar-tools wkhtmltopdf cups-ipp-utils python3-openpyxl libreoffice-calc-nogui
  xvfb xauth hyperfine
  # a real SMB mount for the network-folder test: Samba on 127.0.0.1 and its FUSE client
  samba smbnetfs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
