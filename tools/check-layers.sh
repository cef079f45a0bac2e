#!/usr/bin/env bash
# The core libraries (every folder of src/ but its ui/ folders and src/app/) build on QtCore
# and SQLite only, so that velaro-cli and velaro-bench run without a display and without
# Qt's GUI libraries. This check fails when a core source includes
#   - a header of QtWidgets, QtGui or QtPrintSupport, or
#   - a header of the project that is not itself a core header (a */ui/* header, or a path
#     that exists only as a forwarding header of the ui libraries).
# The same holds for bench/. Usage: tools/check-layers.sh [source root]   (exit 1 on failure)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

qt_headers=${QT_HEADERS:-}
if [ -z "$qt_headers" ]; then
  for q in qtpaths6 qmake6 qmake; do
    if command -v "$q" > /dev/null; then
      qt_headers=$("$q" -query QT_INSTALL_HEADERS 2> /dev/null || true)
      [ -n "$qt_headers" ] && break
    fi
  done
fi
if [ -z "$qt_headers" ] || [ ! -d "$qt_headers/QtWidgets" ]; then
  echo "check-layers: intestazioni di Qt non trovate (impostare QT_HEADERS)" >&2
  exit 2
fi

# Every class header of the GUI modules, as "QtWidgets/QDialog" and "QDialog".
gui_headers=$(mktemp)
trap 'rm -f "$gui_headers"' EXIT
for module in QtWidgets QtGui QtPrintSupport; do
  for f in "$qt_headers/$module"/*; do
    name=$(basename "$f")
    echo "$name"
    echo "$module/$name"
  done
  echo "$module"
done | sort -u > "$gui_headers"

project_headers=$(mktemp)
trap 'rm -f "$gui_headers" "$project_headers"' EXIT
(cd src && find . -name '*.h' | sed 's|^\./||') > "$project_headers"

status=0
find src bench -type f \( -name '*.h' -o -name '*.cpp' \) -not -path '*/ui/*' -not -path 'src/app/*' -print0 |
  sort -z | xargs -0 awk -v gui="$gui_headers" -v project="$project_headers" '
    BEGIN {
      while ((getline h < gui) > 0) isGui[h] = 1
      while ((getline h < project) > 0) isProject[h] = 1
      bad = 0
    }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/ {
      line = $0
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", line)
      quoted = substr(line, 1, 1) == "\""
      inc = substr(line, 2)
      sub(/[>"].*$/, "", inc)
      dir = FILENAME
      sub(/[^\/]*$/, "", dir)
      if (!quoted && (inc in isGui)) {
        printf "%s:%d: una sorgente del nucleo include l\x27intestazione grafica <%s>\n", FILENAME, FNR, inc
        bad = 1
      } else if (quoted && inc ~ /(^|\/)ui\//) {
        printf "%s:%d: una sorgente del nucleo include \"%s\" (livello delle finestre)\n", FILENAME, FNR, inc
        bad = 1
      } else if (quoted && inc ~ /\// && !(inc in isProject) && system("test -f \"" dir inc "\"") != 0) {
        printf "%s:%d: \"%s\" non è un\x27intestazione del nucleo (spostata in una cartella ui/?)\n", FILENAME, FNR, inc
        bad = 1
      }
    }
    END { exit bad }' || status=1

if [ $status -ne 0 ]; then
  echo "check-layers: il nucleo non deve dipendere dalle finestre (vedi docs/ARCHITECTURE.md)" >&2
fi
exit $status
