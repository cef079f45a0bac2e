#!/usr/bin/env bash
# The layers of docs/ARCHITECTURE.md ("Library graph"), checked on what the build links and on
# every include of src/ and bench/ (tools/check_layers.py says what fails). The target graph
# comes from CMake (`cmake --graphviz`), configured afresh in a temporary folder, or from
# the file VELARO_LAYERS_GRAPH names.
# Usage: tools/check-layers.sh [source root]   (exit 1 on failure, 2 when it cannot run)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$here/..}" && pwd)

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

graph=${VELARO_LAYERS_GRAPH:-}
if [ -z "$graph" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if ! cmake --graphviz="$work/graph.dot" -S "$root" -B "$work/build" > "$work/configure.log" 2>&1; then
    cat "$work/configure.log" >&2
    echo "check-layers: configurazione di CMake non riuscita" >&2
    exit 2
  fi
  graph=$work/graph.dot
fi
python3 "$here/check_layers.py" --root "$root" --graph "$graph" --qt-headers "$qt_headers"
