# Shared settings of the Windows scripts: where the toolchain prefix lives and its cache key.
# Sourced, not run.
WIN_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WIN_HOST=i686-w64-mingw32
# The prefix's key: the CMake toolchain file and the shared part of toolchain.sh (its package
# recipes, b_NAME, are keyed one by one by their stamps).
WIN_KEY="$({ cat "$WIN_DIR/mingw-i686.cmake"; sed '/^b_[a-z0-9]*() {/,/^}/d' "$WIN_DIR/toolchain.sh"; } | sha256sum | cut -c1-16)"
WIN_CACHE="${BREVANT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brevant-windows}"
WIN_PREFIX="$WIN_CACHE/$WIN_KEY/prefix"
WIN_WORK="$WIN_CACHE/$WIN_KEY/work"
export WIN_DIR WIN_HOST WIN_KEY WIN_CACHE WIN_PREFIX WIN_WORK
