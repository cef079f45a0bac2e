#!/usr/bin/env bash
# The setup as the Ente's IT staff uses it, under Wine in a prefix of its own: installed
# silently into a chosen folder, the installed velaro-cli.exe run on an archive seeded by the
# Linux build, its transmission file compared byte for byte with the one the Linux build
# writes from the same archive, then uninstalled, the archive kept.
# usage: check-install.sh LINUX_BUILD WINDOWS_FOLDER SETUP.exe
set -euo pipefail
# Wine wants a display for the setup and the programs: a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && [ -z "${VELARO_XVFB:-}" ]; then
  VELARO_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
linux=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
setup=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/wine-env.sh"

fail() {
  echo "PROVA DELL'INSTALLAZIONE NON RIUSCITA: $*" >&2
  exit 1
}

prefix=$win/wine-install
rm -rf "$prefix"
wine_env "$prefix"
drive_c=$prefix/drive_c
# A folder with a blank in its name, as a shared drive's often has.
target_win='C:\Programmi Ente\VELARO'
target=$drive_c/Programmi\ Ente/VELARO

echo "Installazione silenziosa in $target_win"
# As the IT staff types it: /D last and without quotes, blanks and all (cmd passes the line as
# it is; wine would quote the argument).
wine cmd /c "$(winpath "$setup") /S /D=$target_win"
wineserver -w
for f in velaro.exe velaro-cli.exe disinstalla.exe qt.conf Qt6Core.dll plugins/platforms/qwindows.dll \
         translations/qtbase_it.qm dati/COMUNI.DAT denuncia.frf guida Normativa; do
  [ -e "$target/$f" ] || fail "manca $f nella cartella installata"
done
start_menu=$(find "$drive_c/users" -path '*Start Menu/Programs/VELARO/VELARO.lnk' | head -1)
desktop=$(find "$drive_c/users" -path '*/Desktop/VELARO.lnk' | head -1)
[ -n "$start_menu" ] || fail "manca il collegamento nel menu Start"
[ -n "$desktop" ] || fail "manca il collegamento sul desktop"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VELARO' /v DisplayVersion \
  | tr -d '\r' | grep -q REG_SZ || fail "manca la voce per la disinstallazione"

# The archive: the Ente's data and a water supply imported, by the Linux build.
seed=$(mktemp -d)
trap 'rm -rf "$seed"' EXIT
mkdir -p "$seed/linux"
printf '[ENTE]\r\nDENOMINAZIONE=COMUNE DI PROVA\r\nCITTA=ROMA\r\nPROVINCIA=RM\r\nCODICEFISCALE=00112233445\r\n[ESEG]\r\nPRIMAESECUZIONE=0\r\n' \
  > "$seed/linux/VELARO.INI"
# The supply holds two values that cannot be read (exit 1, "di cui 1 con valori non letti"):
# every request is imported all the same, and the file written must carry them as Linux does.
status=0
QT_QPA_PLATFORM=offscreen "$linux/program/velaro-cli" --cartella "$seed/linux" importa \
  "$root/tests/fixtures/import/fornitura_idr_2010.txt" > "$seed/importa.log" || status=$?
if [ "$status" -gt 1 ] || ! grep -q '^Richieste non Importate: 0$' "$seed/importa.log"; then
  fail "importazione su Linux (uscita $status): $(cat "$seed/importa.log")"
fi
cp -r "$seed/linux/dati/." "$target/dati/"
cp "$seed/linux/VELARO.INI" "$target/"

export QT_QPA_PLATFORM=offscreen
echo "velaro-cli.exe stato"
(cd "$target" && wine ./velaro-cli.exe stato) | tr -d '\r' | tee "$seed/stato.txt"
grep -q . "$seed/stato.txt" || fail "velaro-cli.exe stato non ha scritto nulla"

id=1
args=(scrivi-file "$id" --tipo-comunicazione 0 --si)
echo "velaro-cli.exe ${args[*]}"
written=$(cd "$target" && wine ./velaro-cli.exe "${args[@]}" | tr -d '\r') || fail "scrivi-file sotto Wine"
echo "$written"
linux_written=$(QT_QPA_PLATFORM=offscreen "$linux/program/velaro-cli" --cartella "$seed/linux" "${args[@]}") \
  || fail "scrivi-file su Linux"
name=$(basename "$linux_written")
[ "${written##*\\}" = "$name" ] || fail "nome del file: $written invece di $name"
cmp "$target/Trasmissioni/$name" "$linux_written" || fail "il file di trasmissione differisce da quello di Linux"
echo "File di trasmissione identico a quello di Linux: $name ($(stat -c %s "$linux_written") byte)"

echo "Disinstallazione silenziosa"
wine "$target/disinstalla.exe" /S
wineserver -w
for f in velaro.exe velaro-cli.exe Qt6Core.dll disinstalla.exe plugins; do
  [ ! -e "$target/$f" ] || fail "$f è rimasto dopo la disinstallazione"
done
[ -f "$target/VELARO.INI" ] || fail "la disinstallazione ha tolto VELARO.INI"
[ -f "$target/Trasmissioni/$name" ] || fail "la disinstallazione ha tolto il file di trasmissione"
for table in DENUNCE.DAT RICHIESTE.DAT RICHIEDENTI.DAT; do
  [ -f "$target/dati/$table" ] || fail "la disinstallazione ha tolto dati/$table"
done
[ -z "$(find "$drive_c/users" -name 'VELARO.lnk')" ] || fail "collegamenti rimasti dopo la disinstallazione"
echo "Disinstallazione: programmi tolti, archivio, VELARO.INI e file di trasmissione conservati"
# An update: the setup signed, served from 127.0.0.1, found, verified and started by the update
# component over an older installation; one signed with another key refused.
echo "Aggiornamento firmato servito da 127.0.0.1"
WINEPATH=$(winpath "$win/build/program") VELARO_TEST_SETUP=$(winpath "$setup") \
  bash -c 'cd "$1" && wine ./test_update.exe -only SetupRunTest -o -,tap' _ "$win/build/tests" \
  | tr -d '\r' | tee "$seed/update.log" | grep -E '^(not )?ok |^  (message|at):' || true
grep -q '^ok .*updateReplacesTheProgramsAndKeepsTheData(signed with the program' "$seed/update.log" \
  && grep -q '^ok .*updateReplacesTheProgramsAndKeepsTheData(signed with another key' "$seed/update.log" \
  && ! grep -qE '^not ok|# SKIP' "$seed/update.log" || fail "aggiornamento sotto Wine"
echo "PROVA DELL'INSTALLAZIONE RIUSCITA"
