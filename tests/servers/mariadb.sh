#!/usr/bin/env bash
# Starts or stops a throwaway MariaDB server on 127.0.0.1.
#
#   mariadb.sh start DIR PORT   initialises DIR/data, starts mariadbd on PORT
#                               and waits until a real query answers
#   mariadb.sh stop DIR         stops the server started in DIR, by its PID
#
# root logs in over TCP without a password. Nothing outside DIR is touched.
set -euo pipefail

usage() { echo "usage: $0 start DIR PORT | stop DIR" >&2; exit 64; }

start() {
  local dir=$1 port=$2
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
  local tries=0
  until mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -e 'select 1' >/dev/null 2>&1; do
    if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
      echo "mariadbd exited; see $dir/err.log:" >&2
      tail -n 20 "$dir/err.log" >&2 || true
      exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 600 ]; then
      echo "mariadbd did not answer on port $port within 60 s" >&2
      stop "$dir"
      exit 1
    fi
    sleep 0.1
  done
}

stop() {
  local dir=$1 pid
  [ -f "$dir/server.pid" ] || return 0
  pid=$(cat "$dir/server.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/server.pid"
}

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; stop "$2" ;;
  *) usage ;;
esac
