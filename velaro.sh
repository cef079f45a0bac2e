#!/usr/bin/env bash
# The project's two commands:
#   ./velaro.sh run    installs what is missing, builds, lays out build/program/ and starts VELARO
#   ./velaro.sh test   installs what is missing, builds and runs every test
#                    and, after the Linux tests, the Windows build's tests under Wine
#                    (VELARO_SENZA_WINDOWS=1 leaves the Windows part out)
# Extra: ./velaro.sh build | bench [args] | asan (tests under AddressSanitizer + UBSan)
#        ./velaro.sh windows         the Windows programs, built on Linux, and their setup
#        ./velaro.sh windows-check   the setup installed, used and removed under Wine
#        ./velaro.sh windows-screens pictures of the windows drawn by the Windows build
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n
          libsqlite3-dev libsimpleini-dev libzip-dev libkainjow-mustache-dev libsodium-dev libcsv-dev libxlsxwriter-dev python3 python3-openpyxl xvfb xauth
          fonts-dejavu-core clang-format postgresql libpq-dev)

# What the Windows build needs besides: the MinGW-w64 cross-compiler, Wine to run its
# programs and tests, NSIS for the setup.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis python3 xz-utils)

install_missing() {  # install_missing [PACKAGE...]: by default the Linux build's
  local missing=() wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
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

run_tests() {  # run_tests DIR   (the PostgreSQL server of the tests must start: no skipping here)
  VELARO_PG_REQUIRED=1 QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
}

# The Windows build: build-windows/ holds the unpacked sysroot, the build (build-windows/build,
# its program/ folder laid out as installed) and the setup.
WIN=$ROOT/build-windows
SYSROOT_TAR=${VELARO_WINDOWS_SYSROOT:-$ROOT/../shared/windows/velaro-win64-sysroot.tar.xz}
VERSION=$(sed -n 's/^project(velaro VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

step_time() {  # step_time NAME COMMAND...: runs it and tells how long it took
  local start=$SECONDS
  "${@:2}"
  echo "[tempo] $1: $((SECONDS - start)) s"
}

windows_build() {
  install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  mkdir -p build "$WIN"
  # The tools that run during the build, built for this machine.
  [ -f build/CMakeCache.txt ] || build build > /dev/null
  cmake --build build -j"$(nproc)" --target velaro-pictures velaro-normativa velaro-comuni > /dev/null
  local sysroot=$WIN/velaro-win64-sysroot sum
  sum=$(sha256sum "$SYSROOT_TAR" | cut -d' ' -f1)
  if [ "$(cat "$sysroot.sha256" 2>/dev/null)" != "$sum" ]; then
    rm -rf "$sysroot"
    tar -C "$WIN" -xJf "$SYSROOT_TAR"
    echo "$sum" > "$sysroot.sha256"
  fi
  local launcher=()
  if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}" CCACHE_NOHASHDIR=1
  fi
  PKG_CONFIG_LIBDIR=$sysroot/lib/pkgconfig cmake -S "$ROOT" -B "$WIN/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$sysroot" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DVELARO_HOST_TOOLS="$ROOT/build/tools" "${launcher[@]}" > "$WIN/build.configure.log" 2>&1 \
    || { cat "$WIN/build.configure.log"; exit 1; }
  # The build must stay free of warnings on this compiler too.
  # (The log is read after the build: under pipefail a pipeline's status hides which part failed.)
  local built=0
  cmake --build "$WIN/build" -j"$(nproc)" > "$WIN/build.log" 2>&1 || built=$?
  grep -v '^\[' "$WIN/build.log" || true
  [ "$built" -eq 0 ] || { echo "Compilazione per Windows non riuscita" >&2; exit 1; }
  if grep -q 'warning:' "$WIN/build.log"; then
    echo "La compilazione per Windows ha dato avvisi (vedi $WIN/build.log)" >&2
    exit 1
  fi
  # Beside the programs: every DLL they import, Qt's plugins and its Italian texts.
  local gcc_dlls
  gcc_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  "$ROOT/tools/windows/collect-dlls.py" --program "$WIN/build/program" --also "$WIN/build/tests" \
    --also "$WIN/build/tools" --search "$sysroot/bin" --search "$gcc_dlls" \
    --search /usr/x86_64-w64-mingw32/lib --plugins "$sysroot/plugins" \
    --system-dlls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows \
    --translations /usr/share/qt6/translations/qtbase_it.qm
  # The tests and tools run from their own folders: Qt finds its plugins and texts in program/.
  for d in tests tools; do
    printf '[Paths]\r\nPrefix = ../program\r\nPlugins = plugins\r\nTranslations = translations\r\n' \
      > "$WIN/build/$d/qt.conf"
  done
}

windows_installer() {
  "$ROOT/tools/windows/installer-files.py" "$WIN/build/program" "$WIN/files.nsh"
  makensis -V2 -DVERSION="$VERSION" -DFILES="$WIN/files.nsh" -DNOTICES="$ROOT/tools/windows/LICENZE.txt" \
    -DOUTFILE="$WIN/velaro-setup-$VERSION.exe" "$ROOT/tools/windows/velaro.nsi"
  echo "Installazione: $WIN/velaro-setup-$VERSION.exe"
}

windows_tests() {
  install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  "$ROOT/tools/windows/run-tests.sh" "$WIN/build"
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
    if [ "${VELARO_SENZA_WINDOWS:-0}" = 1 ]; then
      echo "Programmi per Windows e test sotto Wine tralasciati (VELARO_SENZA_WINDOWS=1)"
    else
      step_time "compilazione per Windows" windows_build
      step_time "test sotto Wine" windows_tests
    fi
    ;;
  windows)
    step_time "compilazione per Windows" windows_build
    step_time "installazione per Windows" windows_installer
    ;;
  windows-screens)  # a picture of every window as the Windows build draws it, under Wine
    windows_build
    rm -rf "$WIN/screens" && mkdir -p "$WIN/screens"
    (source "$ROOT/tools/windows/wine-env.sh" && wine_env "$WIN/wine-screens" && cd "$WIN/build/tools" &&
      WINEPATH=$(winpath "$WIN/build/program") xvfb-run -a -s "-screen 0 1280x1024x24" \
        wine ./velaro-screens.exe "$(winpath "$WIN/build/program")" "$(winpath "$WIN/screens")")
    echo "Immagini in $WIN/screens"
    ;;
  windows-check)
    step_time "compilazione per Windows" windows_build
    step_time "installazione per Windows" windows_installer
    step_time "prova dell'installazione sotto Wine" "$ROOT/tools/windows/check-install.sh" "$ROOT/build" \
      "$WIN" "$WIN/velaro-setup-$VERSION.exe"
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
    echo "uso: $0 run | test   (anche: build, bench, asan, windows, windows-check, windows-screens)" >&2
    exit 2
    ;;
esac
