#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it with the
# committed .clang-format; `cmake --build build --target format` rewrites them in place.
# Usage: tools/check-format.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for c in clang-format-14 clang-format; do
    if command -v "$c" > /dev/null; then formatter=$c; break; fi
  done
fi
if [ -z "$formatter" ]; then
  echo "check-format: clang-format non trovato (pacchetto clang-format)" >&2
  exit 2
fi

mapfile -d '' sources < <(find src tests bench tools -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
# One run over every file: each difference is reported as "file:line:col: error: ...".
report=$("$formatter" --style=file --dry-run --Werror "${sources[@]}" 2>&1) && exit 0
unformatted=$(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<< "$report" | sort -u)
if [ -z "$unformatted" ]; then
  echo "$report" >&2
  exit 2
fi
echo "$unformatted"
echo "check-format: $(wc -l <<< "$unformatted") file non formattati; correggere con  cmake --build build --target format" >&2
exit 1
