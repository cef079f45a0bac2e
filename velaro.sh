#!/usr/bin/env bash
# The project's two commands:
#   ./velaro.sh run    installs what is missing, builds, lays out build/program/ and starts VELARO
#   ./velaro.sh test   installs what is missing, builds and runs every test
# Extra: ./velaro.sh build | bench [args] | asan (tests under AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n
          libsqlite3-dev libsimpleini-dev libzip-dev libkainjow-mustache-dev libsodium-dev libcsv-dev libxlsxwriter-dev python3-openpyxl xvfb xauth
          fonts-dejavu-core clang-format)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installazione dei pacchetti mancanti: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q < /dev/null
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" < /dev/null
}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  local launcher=()
  # ccache, where installed, lets several checkouts of the tree share compiled objects.
  if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}" CCACHE_NOHASHDIR=1
  fi
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j"$(nproc)"
}

run_tests() {  # run_tests DIR
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
}

cmd=${1:-}
shift || true
case "$cmd" in
  run)
    install_missing
    mkdir -p build
    build build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "Nessuno schermo disponibile: avviare il programma con  xvfb-run -a $ROOT/build/program/velaro"
      exit 0
    fi
    exec "$ROOT/build/program/velaro" "$@"
    ;;
  test)
    install_missing
    mkdir -p build
    build build
    run_tests build
    ;;
  build)
    install_missing
    mkdir -p build
    build build
    ;;
  asan)
    install_missing
    mkdir -p build-asan
    build build-asan -DVELARO_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
    ;;
  bench)
    install_missing
    mkdir -p build
    build build
    QT_QPA_PLATFORM=offscreen "$ROOT/build/program/velaro-bench" "$@"
    ;;
  *)
    echo "uso: $0 run | test   (anche: build, bench, asan)" >&2
    exit 2
    ;;
esac
