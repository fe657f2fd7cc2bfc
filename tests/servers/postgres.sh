#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the tests.
#
#   postgres.sh start DIR PORT   initdb into DIR/data (unless there), start on
#                                127.0.0.1:PORT with scram authentication; the
#                                superuser is postgres, password adminpw
#   postgres.sh stop DIR         stop the server of DIR/data
#
# Runs as root: the server itself runs as the postgres account, so DIR and
# its parents must be reachable by it.
set -euo pipefail

B=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
cmd=${1:?usage: postgres.sh start|stop DIR [PORT]}
D=${2:?usage: postgres.sh start|stop DIR [PORT]}

as_postgres() { runuser -u postgres -- "$@"; }

# The server account must be able to pass through the parents of DIR. A
# temporary directory made by mktemp is closed to others: open it for
# passing through (not for listing); anything else is the caller's to fix.
open_parents() {
  local dir
  dir=$(dirname "$(readlink -f "$1")")
  while [ "$dir" != / ]; do
    if ! as_postgres test -x "$dir"; then
      case "$dir/" in
        /tmp/*/|"${TMPDIR:-/tmp}"/*/) chmod o+x "$dir" ;;
        *) echo "postgres cannot reach $1: $dir is closed to it" >&2; exit 1 ;;
      esac
    fi
    dir=$(dirname "$dir")
  done
}

case "$cmd" in
  start)
    PORT=${3:?usage: postgres.sh start DIR PORT}
    mkdir -p "$D"
    open_parents "$D"
    chown postgres: "$D"
    if [ ! -f "$D/data/PG_VERSION" ]; then
      echo adminpw > "$D/pw"
      chown postgres "$D/pw"
      as_postgres "$B/initdb" -D "$D/data" -U postgres -A scram-sha-256 --pwfile="$D/pw" \
        -E UTF8 --locale=C.UTF-8 >"$D/initdb.log" 2>&1 || { cat "$D/initdb.log" >&2; exit 1; }
    fi
    # The unit tests' login that database postgres refuses, for the
    # fallback they check: a rule of the server's own, so that no test
    # rewrites the host rules the tests beside it share.
    rule="host postgres cddl_unit_no_postgres all reject"
    grep -qxF "$rule" "$D/data/pg_hba.conf" || as_postgres sed -i "1i $rule" "$D/data/pg_hba.conf"
    as_postgres "$B/pg_ctl" -D "$D/data" -l "$D/server.log" -w -t 30 \
      -o "-p $PORT -c listen_addresses=127.0.0.1 -k $D -c fsync=off" start >/dev/null \
      || { cat "$D/server.log" >&2; exit 1; }
    ;;
  stop)
    [ -f "$D/data/postmaster.pid" ] || exit 0
    as_postgres "$B/pg_ctl" -D "$D/data" -m fast -w stop >/dev/null
    ;;
  *)
    echo "usage: postgres.sh start|stop DIR [PORT]" >&2
    exit 2
    ;;
esac
