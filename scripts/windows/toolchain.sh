#!/usr/bin/env bash
# Builds the i686 MinGW-w64 prefix the Windows program links against, from Debian's own source
# packages: zlib, sqlite3, qtbase, libxml2, libxslt, OpenSSL, curl (Schannel), libsodium,
# qrencode, libxlsxwriter and duktape. The prefix is cached outside the repository: its folder is
# keyed by the CMake toolchain file and this script's shared part, and each package's stamp by the
# text of its own recipe (b_NAME), so a second run costs nothing and a changed recipe rebuilds only
# its package.
#   toolchain.sh            build whatever is missing or changed; the prefix is the last line
#   toolchain.sh PKG...     only those
#   JOBS=N                  parallel jobs (default 8); the build runs under nice
set -euo pipefail
shopt -s inherit_errexit
source "$(dirname "$0")/env.sh"
JOBS="${JOBS:-8}"
H="$WIN_HOST"
P="$WIN_PREFIX"
SRC="$WIN_CACHE/src"   # unpacked source packages, shared by every key
BLD="$WIN_WORK/build"
STAMPS="$WIN_CACHE/$WIN_KEY/stamps"
mkdir -p "$P"/{bin,lib/pkgconfig,include} "$SRC" "$BLD" "$STAMPS"

export CC="$H-gcc-posix" CXX="$H-g++-posix" AR="$H-ar" RANLIB="$H-ranlib" RC="$H-windres"
export WINDRES="$H-windres" STRIP="$H-strip"
export PKG_CONFIG_LIBDIR="$P/lib/pkgconfig" PKG_CONFIG_PATH="" PKG_CONFIG_SYSROOT_DIR=""
export CPPFLAGS="-I$P/include" LDFLAGS="-L$P/lib"
NICE="nice -n 10"
AUTOCONF=(--host="$H" --build="$(gcc -dumpmachine)" --prefix="$P" --enable-shared --disable-static)
CMAKE=(cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$WIN_DIR/mingw-i686.cmake"
       -DBREVANT_WIN_PREFIX="$P" -DCMAKE_INSTALL_PREFIX="$P" -DBUILD_SHARED_LIBS=ON)

# Runs a command with the host's own compiler (for generators that run on the build machine).
host_env() { env -u CC -u CXX -u AR -u RANLIB -u RC -u WINDRES -u STRIP -u CPPFLAGS -u LDFLAGS "$@"; }

log() { printf '== %s %s\n' "$(date +%T)" "$*"; }

# Unpacks Debian's source package (patches applied) once; echoes its directory.
source_of() {
  local pkg="$1" dir
  dir=$(find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -1)
  if [ -z "$dir" ]; then
    # The newest version first; the security archive serves no sources here, so fall back to
    # the release's own version.
    (cd "$SRC" && { apt-get source -qq "$pkg" >&2 2>/dev/null || apt-get source -qq "$pkg/bookworm" >&2; }) ||
      orig_only "$pkg"
    dir=$(find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -1)
  fi
  [ -n "$dir" ] || { echo "no source for $pkg" >&2; exit 1; }
  echo "$dir"
}

# Where the archive serves a package's original tarball but not its Debian part (qrencode), the
# tarball apt fetched is checked against the .dsc and unpacked as it is.
orig_only() {
  local pkg="$1" dsc tarball name ver
  dsc=$(ls "$SRC/${pkg}"_*.dsc 2>/dev/null | head -1); [ -n "$dsc" ] || return 1
  tarball=$(ls "$SRC/${pkg}"_*.orig.tar.* 2>/dev/null | head -1); [ -n "$tarball" ] || return 1
  name=$(basename "$tarball")
  awk -v f="$name" '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 == f { print $1 "  " f }' "$dsc" |
    (cd "$SRC" && sha256sum -c --quiet -) >&2 || return 1
  echo "$pkg: only the original tarball is served; it is built without Debian's changes" >&2
  ver=${name#"${pkg}"_}; ver=${ver%.orig.tar.*}
  mkdir -p "$SRC/$pkg-$ver" && tar -xf "$tarball" -C "$SRC/$pkg-$ver" --strip-components=1
}

# A fresh copy of the source to build in, so the unpacked package stays pristine.
work_copy() {
  local s; s=$(source_of "$1")
  rm -rf "$BLD/$1"; cp -a "$s" "$BLD/$1"; echo "$BLD/$1"
}

autoconf_build() {  # dir, configure args...
  local d="$1"; shift
  (cd "$d"
   # As Debian's own build does: the patches touch configure.ac and Makefile.am.
   $NICE autoreconf -fi >autoreconf.log 2>&1 || { tail -n 20 autoreconf.log; exit 1; }
   $NICE ./configure "${AUTOCONF[@]}" "$@" >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
   $NICE make -j"$JOBS" >make.log 2>&1 || { tail -n 60 make.log; exit 1; }
   make install >install.log 2>&1 || { tail -n 40 install.log; exit 1; })
}

b_zlib() {
  # Debian's repacked source has no win32/ makefiles: the library is small enough to build directly.
  local d; d=$(work_copy zlib)
  (cd "$d" && $NICE "$CC" -O2 -shared -o "$P/bin/zlib1.dll" adler32.c compress.c crc32.c deflate.c \
     gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c \
     zutil.c -Wl,--out-implib,"$P/lib/libz.dll.a" && cp zlib.h zconf.h "$P/include/")
  cat > "$P/lib/pkgconfig/zlib.pc" <<PC
prefix=$P
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: $(sed -n 's/#define ZLIB_VERSION "\(.*\)"/\1/p' "$d/zlib.h")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC
}

b_sqlite3() {
  # The amalgamation is generated on the host (it needs tclsh), then compiled into one DLL.
  local d; d=$(work_copy sqlite3)
  (cd "$d" && mkdir -p host && cd host && host_env ../configure >configure.log 2>&1 && host_env $NICE make sqlite3.c >make.log 2>&1) ||
    { tail -n 30 "$d"/host/*.log; exit 1; }
  (cd "$d/host" &&
   $NICE "$CC" -O2 -shared -o "$P/bin/libsqlite3-0.dll" sqlite3.c \
     -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 \
     -DSQLITE_ENABLE_RTREE -DSQLITE_THREADSAFE=1 \
     -Wl,--out-implib,"$P/lib/libsqlite3.dll.a" &&
   cp sqlite3.h sqlite3ext.h "$P/include/")
  cat > "$P/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$P
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $(sed -n 's/#define SQLITE_VERSION *"\(.*\)"/\1/p' "$d/host/sqlite3.h")
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

b_qtbase() {
  local s; s=$(source_of qt6-base)
  local b="$BLD/qtbase"; rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && $NICE "${CMAKE[@]}" "$s" \
     -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
     -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
     -DFEATURE_tabletevent=OFF -DINPUT_opengl=dynamic \
     -DFEATURE_sql_odbc=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
     -DSQLite3_INCLUDE_DIR="$P/include" -DSQLite3_LIBRARY="$P/lib/libsqlite3.dll.a" \
     -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
     -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
     -DFEATURE_system_zlib=ON -DZLIB_INCLUDE_DIR="$P/include" -DZLIB_LIBRARY="$P/lib/libz.dll.a" \
     -DINPUT_openssl=no -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
     >cmake.log 2>&1 || { tail -n 60 cmake.log; exit 1; }
   $NICE cmake --build . -j "$JOBS" >build.log 2>&1 || { grep -m5 -B2 -A10 'error' build.log | head -80; exit 1; }
   cmake --install . >install.log 2>&1)
}

b_libxml2() {
  local d; d=$(work_copy libxml2)
  autoconf_build "$d" --without-python --without-iconv --without-lzma --without-icu \
    --with-zlib="$P" --without-http --without-ftp
}

b_libxslt() {
  local d; d=$(work_copy libxslt)
  autoconf_build "$d" --without-python --without-crypto --without-plugins --without-debugger \
    --with-libxml-prefix="$P"
}

b_openssl() {
  # no-asm: its 32-bit assembler comes out with ELF relocations that MinGW's assembler refuses.
  local d; d=$(work_copy openssl)
  (cd "$d"
   host_env $NICE ./Configure mingw shared no-tests no-asm --cross-compile-prefix="$H-" \
     --prefix="$P" --libdir=lib CC=gcc-posix CXX=g++-posix >configure.log 2>&1 || { tail -n 20 configure.log; exit 1; }
   $NICE make -j"$JOBS" >make.log 2>&1 || { tail -n 40 make.log; exit 1; }
   make install_sw >install.log 2>&1 || { tail -n 20 install.log; exit 1; })
}

b_curl() {
  local d; d=$(work_copy curl)
  # The last two patches of Debian's series make its GnuTLS and NSS flavours (libcurl-gnutls,
  # libcurl-nss); the plain library is the tree without them, as Debian builds its own.
  (cd "$d" && patch -s -R -p1 < debian/patches/99_nss.patch && patch -s -R -p1 < debian/patches/90_gnutls.patch)
  autoconf_build "$d" --with-schannel --without-openssl --with-zlib="$P" --without-brotli \
    --without-zstd --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 \
    --without-librtmp --disable-ldap --disable-manual --disable-docs
}

b_libsodium() {
  local d; d=$(work_copy libsodium)
  autoconf_build "$d"
}

b_qrencode() {
  local d; d=$(work_copy qrencode)
  mkdir -p "$d/b"
  (cd "$d/b" && $NICE "${CMAKE[@]}" .. -DWITH_TOOLS=OFF -DWITH_TESTS=OFF >cmake.log 2>&1 &&
   $NICE ninja -j"$JOBS" >build.log 2>&1 && ninja install >install.log 2>&1) || { tail -n 40 "$d"/b/*.log; exit 1; }
  # Its install rule puts the DLL beside the import library; programs look for it in bin.
  if [ -e "$P/lib/libqrencode.dll" ]; then mv "$P/lib/libqrencode.dll" "$P/bin/"; fi
}

b_libxlsxwriter() {
  local d; d=$(work_copy libxlsxwriter)
  mkdir -p "$d/b"
  (cd "$d/b" && $NICE "${CMAKE[@]}" .. -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
     -DZLIB_INCLUDE_DIR="$P/include" -DZLIB_LIBRARY="$P/lib/libz.dll.a" >cmake.log 2>&1 &&
   $NICE ninja -j"$JOBS" >build.log 2>&1 && ninja install >install.log 2>&1) || { tail -n 40 "$d"/b/*.log; exit 1; }
  if [ ! -e "$P/lib/pkgconfig/xlsxwriter.pc" ]; then
    cat > "$P/lib/pkgconfig/xlsxwriter.pc" <<PC
prefix=$P
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libxlsxwriter
Description: A C library for creating Excel XLSX files
Version: $(sed -n 's/#define LXW_VERSION *"\(.*\)"/\1/p' "$d/include/xlsxwriter.h")
Requires.private: zlib
Libs: -L\${libdir} -lxlsxwriter
Cflags: -I\${includedir}
PC
  fi
}

b_duktape() {
  # The program compiles duktape itself (it adjusts duk_config.h), so the prefix holds the
  # amalgamated source where Debian's duktape-dev keeps it: share/duktape.
  local d; d=$(source_of duktape)
  local srcdir; srcdir=$(dirname "$(find "$d" -path '*/src/duktape.c' | head -1)")
  mkdir -p "$P/share/duktape"
  cp "$srcdir/duktape.c" "$srcdir/duktape.h" "$srcdir/duk_config.h" "$P/share/duktape/"
}

# Installed .pc files name the prefix relative to themselves, so the prefix can move; libtool
# archives only carry absolute paths and are not needed.
relocate() {
  local pc
  for pc in "$P"/lib/pkgconfig/*.pc; do
    grep -q "$P" "$pc" || continue
    sed -i -e "s|^prefix=$P\$|prefix=\${pcfiledir}/../..|" -e "s|$P|\${prefix}|g" "$pc"
  done
  rm -f "$P"/lib/*.la
}

recipe_hash() { sed -n "/^b_$1() {/,/^}/p" "$WIN_DIR/toolchain.sh" | sha256sum | cut -c1-16; }

ALL=(zlib sqlite3 qtbase libxml2 libxslt openssl curl libsodium qrencode libxlsxwriter duktape)
want=("$@"); [ ${#want[@]} -gt 0 ] || want=("${ALL[@]}")
start=$(date +%s)
for pkg in "${want[@]}"; do
  h=$(recipe_hash "$pkg")
  if [ "$(cut -d' ' -f1 "$STAMPS/$pkg" 2>/dev/null)" = "$h" ]; then continue; fi
  log "building $pkg"
  t0=$(date +%s)
  "b_$pkg"
  relocate
  echo "$h $(( $(date +%s) - t0 ))" > "$STAMPS/$pkg"
  log "$pkg done in $(( $(date +%s) - t0 )) s"
done
log "prefix ready in $(( $(date +%s) - start )) s"
echo "$P"
