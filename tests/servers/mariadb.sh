#!/usr/bin/env bash
# Starts or stops a throwaway MariaDB server on 127.0.0.1.
#
#   mariadb.sh start DIR PORT   initialises DIR/data, starts mariadbd on PORT
#                               and waits until a real query answers
#   mariadb.sh stop DIR         stops the server started in DIR, by its PID
#
# root logs in over TCP without a password. Nothing outside DIR is touched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 64; }

start() {
  local dir=$1 port=$2
  refuse_busy_port "$port" mariadbd || exit 1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db \
      >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  # The server runs in its own session so that it outlives this script and
  # no signal meant for the caller's terminal reaches it.
  setsid mariadbd --no-defaults --user=root --datadir="$dir/data" \
    --port="$port" --bind-address=127.0.0.1 --socket="$dir/s.sock" \
    --pid-file="$dir/p.pid" --log-error="$dir/err.log" --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --performance-schema=OFF --skip-log-bin \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/server.pid"

  # mariadb-admin ping answers before logins work: wait for a real query.
  await_server "$dir/server.pid" 60 "mariadbd on port $port" "$dir/err.log" \
    mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -e 'select 1' || exit 1
}

stop() { stop_by_pid "$1/server.pid" 30; }

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac
