#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests of the archive on a server.
#
#   tools/pg/cluster.sh start STATE [OWNER_PID]   initdb in a fresh temporary folder, the server
#                                                 on a unix socket in that folder (no TCP), a
#                                                 database "velaro"; STATE/url then holds the
#                                                 connection URL for libpq
#   tools/pg/cluster.sh stop STATE                stops the server and removes its folder
#
# When no server can be started (PostgreSQL not installed, initdb or the start failing),
# `start` still ends well and STATE/skip holds the reason: the tests that need a server skip,
# printing it. With VELARO_PG_REQUIRED=1 (velaro.sh's tests, CI) `start` fails instead, and
# CTest does not run the tests that need the server. The server runs as an unprivileged user: as root (CI) the `postgres` system
# user, or `nobody` where there is none; otherwise the caller.
#
# The cluster never outlives its owner: a watchdog stops it when OWNER_PID (by default the
# caller's parent: CTest, for its fixture) ends in any way, killed included, and after three
# hours at the latest. Every wait has a deadline.
set -uo pipefail

cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "uso: $0 start|stop CARTELLA_DI_STATO [PID_PROPRIETARIO]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
script=$here/$(basename "$0")
mkdir -p "$state"
state=$(cd "$state" && pwd)
readonly kStartTimeout=60 kStopTimeout=30 kLifetime=3h kPort=5432 kUser=velaro kDatabase=velaro

# The server's programs: those of VELARO_PG_BINDIR when set, else pg_config's or Debian's
# newest version.
find_bindir() {
  local dir
  if [ -n "${VELARO_PG_BINDIR:-}" ]; then
    [ -x "$VELARO_PG_BINDIR/initdb" ] && [ -x "$VELARO_PG_BINDIR/pg_ctl" ] && { echo "$VELARO_PG_BINDIR"; return 0; }
    return 1
  fi
  for dir in "$(pg_config --bindir 2> /dev/null)" \
    $(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V -r); do
    [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && { echo "$dir"; return 0; }
  done
  return 1
}

# Runs a command as the cluster's user.
as_user() {
  if [ -n "$run_as" ]; then
    runuser -u "$run_as" -- "$@"
  else
    "$@"
  fi
}

pick_user() {
  run_as=""
  [ "$(id -u)" -ne 0 ] && return 0
  local u
  for u in postgres nobody; do
    id -u "$u" > /dev/null 2>&1 && { run_as=$u; return 0; }
  done
  return 1
}

skip() {  # skip REASON: no server; the tests say why (with VELARO_PG_REQUIRED=1 a failure)
  echo "$1" > "$state/skip"
  echo "Server PostgreSQL di prova non avviato: $1"
  [ "${VELARO_PG_REQUIRED:-0}" = 1 ] && exit 1
  exit 0
}

stop_cluster() {
  local cluster bindir watchdog
  cluster=$(cat "$state/cluster" 2> /dev/null) || cluster=""
  bindir=$(cat "$state/bindir" 2> /dev/null) || bindir=""
  watchdog=$(cat "$state/watchdog" 2> /dev/null) || watchdog=""
  if [ -n "$cluster" ] && [ -d "$cluster/data" ] && [ -n "$bindir" ]; then
    pick_user
    cd "$cluster" || return 0
    # A fast stop ends the sessions still open; a server that does not stop in time is
    # stopped at once (nothing of a throwaway cluster needs keeping).
    as_user "$bindir/pg_ctl" stop -D "$cluster/data" -m fast -w -t "$kStopTimeout" > /dev/null 2>&1 ||
      as_user "$bindir/pg_ctl" stop -D "$cluster/data" -m immediate -w -t "$kStopTimeout" > /dev/null 2>&1 ||
      true
  fi
  [ -n "$cluster" ] && case "$cluster" in */velaro-pg.*) rm -rf "$cluster" ;; esac
  rm -f "$state/url" "$state/skip" "$state/cluster" "$state/bindir" "$state/watchdog"
  # The watchdog's own work is done when it is the one stopping.
  if [ -n "$watchdog" ] && [ "$watchdog" != "${VELARO_PG_WATCHDOG:-}" ]; then
    kill -- "-$watchdog" 2> /dev/null || true
  fi
  return 0
}

case "$cmd" in
  stop)
    stop_cluster
    exit 0
    ;;
  start)
    owner=${3:-$PPID}
    # What an earlier run left (its owner killed before its watchdog woke) goes first.
    stop_cluster
    bindir=$(find_bindir) || skip "PostgreSQL non installato (initdb non trovato; pacchetto Debian postgresql)"
    pick_user || skip "nessun utente senza privilegi per il server (initdb non parte come root)"
    # A short path: a unix socket's name may not exceed about 100 bytes.
    cluster=$(mktemp -d "${TMPDIR:-/tmp}/velaro-pg.XXXXXX") || skip "cartella temporanea non creata"
    echo "$cluster" > "$state/cluster"
    echo "$bindir" > "$state/bindir"
    [ -n "$run_as" ] && chown "$run_as" "$cluster"
    chmod 700 "$cluster"
    cd "$cluster" || skip "cartella temporanea non accessibile"
    log=$cluster/server.log
    if ! as_user timeout "$kStartTimeout" "$bindir/initdb" -D "$cluster/data" -U "$kUser" -A trust -E UTF8 \
      --locale=C --no-sync > "$cluster/initdb.log" 2>&1; then
      reason="initdb non riuscito: $(tail -n 3 "$cluster/initdb.log" | tr '\n' ' ')"
      stop_cluster
      skip "$reason"
    fi
    # Only the socket in the cluster's folder: no TCP at all. Durability is not under test
    # here, so the server does not sync.
    if ! as_user "$bindir/pg_ctl" start -D "$cluster/data" -w -t "$kStartTimeout" -l "$log" \
      -o "-c listen_addresses='' -k '$cluster' -p $kPort -c fsync=off -c synchronous_commit=off \
          -c full_page_writes=off -c shared_buffers=16MB -c max_connections=40" > /dev/null 2>&1; then
      reason="avvio del server non riuscito: $(tail -n 3 "$log" 2> /dev/null | tr '\n' ' ')"
      stop_cluster
      skip "$reason"
    fi
    if ! as_user timeout "$kStartTimeout" "$bindir/createdb" -h "$cluster" -p "$kPort" -U "$kUser" \
      "$kDatabase" > "$cluster/createdb.log" 2>&1; then
      reason="database di prova non creato: $(tail -n 3 "$cluster/createdb.log" | tr '\n' ' ')"
      stop_cluster
      skip "$reason"
    fi
    # The watchdog: its own session and process group (stop ends the group), so that the end
    # of the caller's session does not take it along.
    VELARO_PG_WATCHDOG_OWNER=$owner setsid bash -c '
      timeout --foreground '"$kLifetime"' tail --pid="$VELARO_PG_WATCHDOG_OWNER" -f /dev/null
      VELARO_PG_WATCHDOG=$$ "$0" stop "$1"' "$script" "$state" < /dev/null > /dev/null 2>&1 &
    echo $! > "$state/watchdog"
    echo "postgresql:///$kDatabase?host=$cluster&port=$kPort&user=$kUser" > "$state/url"
    echo "Server PostgreSQL di prova: $(cat "$state/url")"
    ;;
  *)
    echo "uso: $0 start|stop CARTELLA_DI_STATO [PID_PROPRIETARIO]" >&2
    exit 2
    ;;
esac
