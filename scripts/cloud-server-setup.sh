#!/usr/bin/env bash
# Sets up a PostgreSQL database as the cloud record service for two parents.
# Run it as a PostgreSQL superuser; it connects through the usual PG*
# variables (PGHOST, PGPORT, PGUSER, PGPASSWORD) or the local socket.
#
#   cloud-server-setup.sh create <database>            database, group role, schema
#   cloud-server-setup.sh migrate <database>           applies schema revisions not yet applied
#   cloud-server-setup.sh add-parent <database> <role> a parent's login role; the password is
#                                                      asked for, or read from CORVINTA_PARENT_PASSWORD
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
schema_dir="$here/../src/platform/cloud/schema"

psql_bin="$(command -v psql || true)"
if [ -z "$psql_bin" ]; then
  psql_bin="$(ls -d /usr/lib/postgresql/*/bin/psql 2>/dev/null | sort -V | tail -n 1)"
fi
[ -x "$psql_bin" ] || { echo "psql not found" >&2; exit 1; }

run_psql() {
  PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning" "$psql_bin" -X -q -v ON_ERROR_STOP=1 "$@"
}

usage() {
  sed -n '2,9p' "$0" >&2
  exit 2
}

migrate() {
  local db="$1" file revision applied
  for file in "$schema_dir"/[0-9][0-9][0-9][0-9]_*.sql; do
    revision="$(basename "$file" | cut -c1-4 | sed 's/^0*//')"
    applied=0
    if [ "$(run_psql -d "$db" -t -A -c "SELECT to_regclass('cloud.schema_revisions') IS NOT NULL")" = "t" ]; then
      applied="$(run_psql -d "$db" -t -A -v revision="$revision" <<'SQL'
SELECT count(*) FROM cloud.schema_revisions WHERE revision = :'revision'::integer;
SQL
)"
    fi
    if [ "$applied" = "0" ]; then
      echo "Applying schema revision $revision"
      run_psql -d "$db" --single-transaction -f "$file"
    fi
  done
}

command="${1:-}"
case "$command" in
  create)
    [ $# -eq 2 ] || usage
    db="$2"
    run_psql -d postgres -v db="$db" <<'SQL'
SELECT NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'corvinta_parents') AS missing_role \gset
\if :missing_role
CREATE ROLE corvinta_parents NOLOGIN;
\endif
SELECT NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'db') AS missing_db \gset
\if :missing_db
CREATE DATABASE :"db" ENCODING 'UTF8' TEMPLATE template0;
\endif
REVOKE ALL ON DATABASE :"db" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"db" TO corvinta_parents;
SQL
    run_psql -d "$db" -c 'REVOKE ALL ON SCHEMA public FROM PUBLIC'
    migrate "$db"
    ;;
  migrate)
    [ $# -eq 2 ] || usage
    migrate "$2"
    ;;
  add-parent)
    [ $# -eq 3 ] || usage
    db="$2"
    role="$3"
    if [ -z "${CORVINTA_PARENT_PASSWORD:-}" ]; then
      read -r -s -p "Password for $role: " CORVINTA_PARENT_PASSWORD
      echo
    fi
    [ -n "$CORVINTA_PARENT_PASSWORD" ] || { echo "empty password" >&2; exit 1; }
    export CORVINTA_PARENT_PASSWORD
    # The password reaches psql through the environment, never the command line.
    run_psql -d "$db" -v role="$role" <<'SQL'
\getenv password CORVINTA_PARENT_PASSWORD
CREATE ROLE :"role" LOGIN PASSWORD :'password' IN ROLE corvinta_parents;
SQL
    echo "Parent $role can now sign in to $db."
    ;;
  *)
    usage
    ;;
esac
