#!/usr/bin/env bash
# Starts and stops the throwaway PostgreSQL cluster of the cloud tests:
# initdb into a temporary folder, loopback port only, no socket, run as
# "nobody" when the tests run as root. The connection of its administrator
# goes to <state-folder>/server.env. The server-fault tests also restart it,
# stop and start it again, and back up and restore a database of their own.
#
#   pg-cluster.sh start <state-folder>
#   pg-cluster.sh stop <state-folder>
#   pg-cluster.sh restart|down|up <state-folder>       pg_ctl restart -m fast, stop -m fast, start
#   pg-cluster.sh createdb|dropdb <state-folder> <db>  a cloud database of a test's own
#   pg-cluster.sh dump|restore <state-folder> <db> <file>
#                                      pg_dump -Fc; drop the database and pg_restore it from the file
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
state="${2:?state folder}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd /tmp && runuser -u nobody -- "$@")
  else
    "$@"
  fi
}

stop() {
  [ -f "$state/server.env" ] || return 0
  # shellcheck disable=SC1091
  data="$(sed -n 's/^CLUSTER_DATA=//p' "$state/server.env")"
  if [ -n "$data" ] && [ -d "$data" ]; then
    as_server "$bin/pg_ctl" -D "$data/db" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$data"
  fi
  rm -f "$state/server.env"
}

server_options() {
  echo "-p $1 -c listen_addresses=127.0.0.1 -c unix_socket_directories= -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
}

# The administrator's connection, for the PostgreSQL client programs.
load_env() {
  [ -f "$state/server.env" ] || { echo "no cluster in $state" >&2; exit 1; }
  set -a
  # shellcheck disable=SC1091
  . "$state/server.env"
  set +a
}

drop_database() {
  echo 'DROP DATABASE IF EXISTS :"db" WITH (FORCE);' |
    "$bin/psql" -X -q -d postgres -v ON_ERROR_STOP=1 -v db="$1" >/dev/null
}

case "${1:-}" in
  restart|down|up)
    load_env
    case "$1" in
      restart) as_server "$bin/pg_ctl" -D "$CLUSTER_DATA/db" -m fast -w -t 60 restart >/dev/null ;;
      down) as_server "$bin/pg_ctl" -D "$CLUSTER_DATA/db" -m fast -w -t 60 stop >/dev/null ;;
      up) as_server "$bin/pg_ctl" -D "$CLUSTER_DATA/db" -l "$CLUSTER_DATA/server.log" -w -t 60 \
            -o "$(server_options "$PGPORT")" start >/dev/null ;;
    esac
    ;;
  createdb)
    load_env
    "$here/../../../scripts/cloud-server-setup.sh" create "${3:?database}"
    ;;
  dropdb)
    load_env
    drop_database "${3:?database}"
    ;;
  dump)
    load_env
    "$bin/pg_dump" -Fc -d "${3:?database}" -f "${4:?file}"
    ;;
  restore)
    load_env
    drop_database "${3:?database}"
    "$bin/pg_restore" --create --exit-on-error -d postgres "${4:?file}"
    ;;
  start)
    stop
    mkdir -p "$state"
    data="$(mktemp -d /tmp/corvinta-pg.XXXXXX)"
    chmod 700 "$data"
    [ "$(id -u)" -eq 0 ] && chown nobody "$data"
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" > "$data/pwfile"
    [ "$(id -u)" -eq 0 ] && chown nobody "$data/pwfile"
    as_server "$bin/initdb" -D "$data/db" -U corvinta_admin --pwfile="$data/pwfile" \
      -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$data/initdb.log" 2>&1 \
      || { cat "$data/initdb.log" >&2; exit 1; }
    rm -f "$data/pwfile"
    started=""
    for _ in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 30000))
      if as_server "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 30 \
           -o "$(server_options "$port")" \
           start >/dev/null; then
        started=1
        break
      fi
    done
    [ -n "$started" ] || { cat "$data/server.log" >&2; rm -rf "$data"; exit 1; }
    cat > "$state/server.env" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=corvinta_admin
PGPASSWORD=$password
PGDATABASE=corvinta_cloud
CLUSTER_DATA=$data
ENV
    chmod 600 "$state/server.env"
    PGHOST=127.0.0.1 PGPORT=$port PGUSER=corvinta_admin PGPASSWORD="$password" \
      "$here/../../../scripts/cloud-server-setup.sh" create corvinta_cloud
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: pg-cluster.sh start|stop|restart|down|up|createdb|dropdb|dump|restore <state-folder> ..." >&2
    exit 2
    ;;
esac
