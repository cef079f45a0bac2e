#!/usr/bin/env bash
# Runs every test executable of a Windows build (BUILD/tests/test_*.exe) under Wine, a few
# at a time, and prints for each and in total how many tests passed, failed and were skipped,
# with the reason of every skip. Exit status 1 when a test failed or an executable crashed.
# usage: run-tests.sh BUILD_FOLDER [PATTERN]
set -uo pipefail
# Wine wants a display even for programs without windows (Qt's hidden message window): a
# virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && [ -z "${VELARO_XVFB:-}" ]; then
  VELARO_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$(cd "$1" && pwd)
pattern=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
wine_env "$(dirname "$build")/wine-tests"
export QT_QPA_PLATFORM=offscreen
# The program folder holds the DLLs (collect-dlls.py); the tests find them on WINEPATH.
export WINEPATH
WINEPATH=$(winpath "$build/program")
logs=$build/wine-test-logs
rm -rf "$logs"
mkdir -p "$logs"

mapfile -t tests < <(find "$build/tests" -maxdepth 1 -name 'test_*.exe' | sort)
# Only the tests the project declares: a build folder kept from older sources may still hold
# executables of tests that were moved or removed since.
declared=$(sed -n 's/^velaro_test(\([a-z]*\).*/test_\1/p' "$here/../../tests/CMakeLists.txt")
kept=()
for exe in "${tests[@]}"; do
  if grep -qx "$(basename "$exe" .exe)" <<< "$declared"; then
    kept+=("$exe")
  else
    echo "Ignorato $(basename "$exe"): non è più un test del progetto (resto di una compilazione precedente)" >&2
  fi
done
tests=("${kept[@]}")
[ -n "$pattern" ] && mapfile -t tests < <(printf '%s\n' "${tests[@]}" | grep -- "$pattern")
if [ ${#tests[@]} -eq 0 ]; then
  echo "Nessun eseguibile di test in $build/tests" >&2
  exit 1
fi

run_one() {  # run_one EXE: its output in LOGS/NAME.log, its exit status in LOGS/NAME.rc
  local exe=$1 name
  name=$(basename "$exe" .exe)
  # TAP on standard output: without a console, Qt's plain test log goes to the debugger only.
  (cd "$build/tests" && timeout --kill-after=10 900 wine "$exe" -o -,tap > "$logs/$name.log" 2>&1)
  echo $? > "$logs/$name.rc"
}
export -f run_one
export build logs
printf '%s\n' "${tests[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {}
wineserver -w

total_pass=0 total_fail=0 total_skip=0 status=0
for exe in "${tests[@]}"; do
  name=$(basename "$exe" .exe)
  log=$logs/$name.log
  rc=$(cat "$logs/$name.rc")
  # "ok N - test", "ok N - test # SKIP reason", "not ok N - test" ("# TODO": an expected failure).
  read -r pass fail skip < <(tr -d '\r' < "$log" | awk '
    /^ok [0-9]+ - .*# SKIP/ {s++; next}
    /^ok [0-9]+ - / {p++; next}
    /^not ok [0-9]+ - .*# TODO/ {p++; next}
    /^not ok [0-9]+ - / {f++}
    END {print p+0, f+0, s+0}')
  total_pass=$((total_pass + pass)) total_fail=$((total_fail + fail)) total_skip=$((total_skip + skip))
  verdict=ok
  if [ "$rc" -ne 0 ] || [ "$fail" -ne 0 ]; then
    verdict="NON RIUSCITO (uscita $rc)"
    status=1
    [ "$fail" -eq 0 ] && total_fail=$((total_fail + 1))
  fi
  printf '%-22s %4d superati %3d falliti %3d saltati  %s\n' "$name" "$pass" "$fail" "$skip" "$verdict"
  # Every skip with its reason, never quietly.
  tr -d '\r' < "$log" | grep -E '^ok [0-9]+ - .*# SKIP' | sed -E 's/^ok [0-9]+ - /    saltato: /'
  if [ "$verdict" != ok ]; then
    tr -d '\r' < "$log" | grep -E -A8 '^not ok [0-9]+ - ' | grep -v '# TODO' | sed 's/^/    /' | head -80
    tr -d '\r' < "$log" | grep -v fixme | tail -5 | sed 's/^/    /'
  fi
done
echo "Test sotto Wine: $total_pass superati, $total_fail falliti, $total_skip saltati (registri in $logs)"
exit $status
