#!/usr/bin/env bash
# make windows: the i686 Windows program, its zip and its installer.
#   dist/BrevantInvoice-VERSION-win32.zip        the program folder, ready to unpack and run
#   dist/BrevantInvoice-VERSION-win32-setup.exe  the NSIS installer
# Builds the toolchain prefix first when it is not cached (scripts/windows/toolchain.sh).
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$ROOT/scripts/windows/env.sh"
BUILD="${WIN_BUILD:-$ROOT/build-win32}"
DIST="$ROOT/dist"
JOBS="${JOBS:-8}"

bash "$WIN_DIR/host-deps.sh"
bash "$WIN_DIR/toolchain.sh"

VERSION=$(sed -n 's/^project(BrevantInvoice VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
NAME="BrevantInvoice-$VERSION-win32"
echo "== building $NAME"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$WIN_DIR/mingw-i686.cmake" -DBREVANT_WIN_PREFIX="$WIN_PREFIX" \
  -DBREVANT_BUILD_TESTS=OFF -DBREVANT_BUILD_BENCH=OFF -DBREVANT_DUKTAPE_SOURCE="$WIN_PREFIX/share/duktape" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  ${CCACHE:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache} >/dev/null
nice cmake --build "$BUILD" -j "$JOBS" --target brevantinvoice

# The program folder, laid out as windeployqt would: the program, every DLL it reaches (walked
# through the import tables), the Qt plugins it loads at run time beside it in their folders.
STAGE="$BUILD/stage/$NAME"
rm -rf "$STAGE"; mkdir -p "$STAGE"
cp "$BUILD/src/app/brevantinvoice.exe" "$STAGE/"
"$WIN_HOST-strip" "$STAGE/brevantinvoice.exe"
PLUGINS=(platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
         sqldrivers/qsqlite.dll sqldrivers/qsqlodbc.dll
         styles/qwindowsvistastyle.dll
         imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll
         tls/qschannelbackend.dll tls/qcertonlybackend.dll)
for p in "${PLUGINS[@]}"; do
  if [ -e "$WIN_PREFIX/plugins/$p" ]; then
    mkdir -p "$STAGE/$(dirname "$p")"; cp "$WIN_PREFIX/plugins/$p" "$STAGE/$p"
  fi
done
bash "$WIN_DIR/deploy-dlls.sh" "$STAGE" "$WIN_PREFIX/bin"
# What the program reads beside itself: the samples, the layouts, the transformation file.
mkdir -p "$STAGE/data"
cp -r "$ROOT/data/cfdi" "$ROOT/data/templates" "$ROOT/data/adminpaq" "$STAGE/data/"
cp "$ROOT/data/Transformation.xtr" "$STAGE/"
# Qt's Spanish texts (Debian's architecture-independent translations), read from beside the program.
mkdir -p "$STAGE/translations"
cp /usr/share/qt6/translations/qtbase_es.qm "$STAGE/translations/"
cp "$ROOT/README.md" "$STAGE/LEEME.md"
cp "$ROOT/docs/windows.md" "$STAGE/windows.md"

mkdir -p "$DIST"
rm -f "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
(cd "$BUILD/stage" && zip -qr9 "$DIST/$NAME.zip" "$NAME")
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$DIST/$NAME-setup.exe" \
  "$WIN_DIR/installer.nsi"
ls -l "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
