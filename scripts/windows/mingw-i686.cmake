# Cross build for 32-bit Windows with Debian's MinGW-w64 (posix threads model). Libraries and
# their pkg-config files come from the toolchain prefix that scripts/windows/toolchain.sh builds;
# pass it as -DBREVANT_WIN_PREFIX=... (or in the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(_host i686-w64-mingw32)

set(CMAKE_C_COMPILER ${_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_host}-windres)
set(CMAKE_AR ${_host}-ar)
set(CMAKE_RANLIB ${_host}-ranlib)

if(NOT BREVANT_WIN_PREFIX AND DEFINED ENV{BREVANT_WIN_PREFIX})
  set(BREVANT_WIN_PREFIX $ENV{BREVANT_WIN_PREFIX})
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BREVANT_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_host} ${BREVANT_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${BREVANT_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's .pc files and nothing of the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${BREVANT_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
