#!/usr/bin/env bash
# Fails when a file of a lower layer includes a header of a higher one, when a private header
# (*_p.h) is included from outside its folder, when widget code appears outside the GUI, or when an
# operating system header is included outside the platform seam. Layers, bottom to top (folders of
# one layer may use each other):
#   core → numwords, store, cfdi, report, delivery, output → adminpaq → batch → app
# Usage: check-layers.sh [SOURCE_ROOT]   (the folder holding src/; default: this script's parent)
set -euo pipefail
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT"

rank() {
  case $1 in
    core) echo 0 ;;
    numwords | store | cfdi | report | delivery | output) echo 1 ;;
    adminpaq) echo 2 ;;
    batch) echo 3 ;;
    app) echo 4 ;;
    *) echo -1 ;;
  esac
}

bad=0
for dir in src/*/; do
  layer=$(basename "$dir")
  own=$(rank "$layer")
  if [ "$own" -lt 0 ]; then
    echo "$dir: folder of no known layer (add it to scripts/check-layers.sh and the code map)"
    bad=1
    continue
  fi
  # "lib/Header.h" includes name the folder they come from
  while IFS=: read -r file line header; do
    [ -n "$file" ] || continue
    used=$(rank "${header%%/*}")
    if [ "$used" -gt "$own" ]; then
      echo "$file:$line: $layer includes $header, a higher layer"
      bad=1
    fi
  done < <(grep -rnoE '^\s*#\s*include\s*"[a-z]+/[^"]+"' "$dir" --include='*.h' --include='*.cpp' \
             | sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"$/\1:\2:\3/' || true)
done

# private headers (*_p.h) only from their own folder, and from the tests of that folder
while IFS=: read -r file line header; do
  [ -n "$file" ] || continue
  from=$(dirname "$file")
  from=${from#src/}
  from=${from#tests/}
  if [ "$(dirname "$header")" != "$from" ]; then
    echo "$file:$line: includes $header, private to src/$(dirname "$header")"
    bad=1
  fi
done < <(grep -rnoE '^\s*#\s*include\s*"[a-z]+/[^"]+_p\.h"' src tests bench --include='*.h' --include='*.cpp' \
           | sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"$/\1:\2:\3/' || true)

# Headers of a Qt module included only under one folder: only_under FOLDER WHAT HEADER-ALTERNATIVES
only_under() {
  local hit
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    echo "$hit: $2 outside $1"
    bad=1
  done < <(grep -rnE "^\s*#\s*include\s*<($3)[/>]" src --include='*.h' --include='*.cpp' | grep -v "^$1/" | cut -d: -f1,2 || true)
}
# Qt Widgets only in the GUI (windows and the widget prompts)
only_under src/app/gui "widget code" \
  'QtWidgets|QApplication|QWidget|QDialog|QMainWindow|QMessageBox|QInputDialog|QFileDialog|QPrintDialog|QPrintPreviewDialog'
# Qt Print Support only in the program's layer (the Windows printer backend in src/app/print)
only_under src/app "Qt Print Support" 'QtPrintSupport|QPrinter|QPrinterInfo|QPrintEngine|QPageSetupDialog|QPrintPreviewWidget'

# POSIX and Windows system headers only in the platform seam; the ODBC API only through the seam's
# ODBC header; a library that is itself one system's only in the backend file that uses it.
SYSTEM_HEADERS='malloc\.h|unistd\.h|fcntl\.h|sys/[^>]+|dlfcn\.h|signal\.h|csignal|pthread\.h|poll\.h|dirent\.h|pwd\.h|grp\.h|termios\.h|spawn\.h|syslog\.h|sched\.h|semaphore\.h|netdb\.h|netinet/[^>]+|arpa/[^>]+|io\.h|direct\.h|process\.h|windows\.h|win[a-z0-9]*\.h|[a-z]+api\.h|shlobj\.h|sddl\.h|restartmanager\.h|sql\.h|sqlext\.h|sqltypes\.h|sqlucode\.h|cups/[^>]+|gsf/[^>]+|glib\.h|glib/[^>]+'
allowed_system_header() { # FILE HEADER
  case $1 in
    src/core/Platform_posix.cpp | src/core/Platform_win.cpp | src/core/Platform_win_p.h) return 0 ;;
    src/core/Platform_odbc.h) [[ $2 =~ ^(sql|sqlext)\.h$ ]] ;;
    src/output/Printers_cups.cpp) [[ $2 == cups/* ]] ;;
    *) return 1 ;;
  esac
}
while IFS=: read -r file line header; do
  [ -n "$file" ] || continue
  if ! allowed_system_header "$file" "$header"; then
    echo "$file:$line: includes <$header>, a system header: call the platform seam (src/core/Platform.h)"
    bad=1
  fi
done < <(grep -rnoE "^\s*#\s*include\s*<($SYSTEM_HEADERS)>" src --include='*.h' --include='*.cpp' \
           | sed -E 's/^([^:]+):([0-9]+):.*<([^>]+)>$/\1:\2:\3/' || true)

# A C++ thread-local with a destructor breaks when a thread ends on 32-bit Windows (its destructor
# gets the wrong object): only plain values may be thread-local; anything else goes in QThreadStorage.
while IFS=: read -r file line text; do
  [ -n "$file" ] || continue
  if ! [[ $text =~ thread_local[[:space:]]+(const[[:space:]]+)?(bool|char|int|unsigned|long|double|float|qsizetype|qint64|quint64|qint32|quint32|QRgb|size_t)[[:space:]*] ]]; then
    echo "$file:$line: a thread_local that is not a plain value: use QThreadStorage"
    bad=1
  fi
done < <(grep -rnE '\bthread_local\b' src --include='*.h' --include='*.cpp' || true)

if [ "$bad" -ne 0 ]; then
  echo "layering check failed: see the layers at the top of src/CMakeLists.txt"
  exit 1
fi
echo "layering check passed"
