# Sourced by the Windows scripts: the Wine prefix of a build folder, quiet, without the
# Mono and Gecko installers Wine would offer, and ready before the first program runs.
# wine_env FOLDER_OF_THE_PREFIX
wine_env() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  export TZ=Europe/Rome LC_ALL=C.UTF-8 LANG=C.UTF-8
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i > /dev/null 2>&1 || true
    wineserver -w
    # Wine links the Desktop and Documents folders to the home folder of this machine: in a
    # prefix of its own, shortcuts and files stay inside it.
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then
        rm "$link"
        mkdir -p "$link"
      fi
    done
  fi
}
# The Windows form of a path of this machine (Z:\...).
winpath() {
  winepath -w "$1" 2> /dev/null
}
