# Shared by the end-to-end tests: a MariaDB server to test against, a
# program directory to run the built binary from, and checks.
#
# Source it after setting `binary` to the program under test.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failures=0
checks=0

work=$(mktemp -d /tmp/cddl-it.XXXXXX)
own_server=""
cleanup() {
  [ -n "$own_server" ] && bash "$root/tests/servers/mariadb.sh" stop "$own_server"
  [ -n "${CDDL_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# Uses the server scripts/test.sh started, else starts one of our own.
mariadb_up() {
  if [ -z "${CDDL_MARIADB_PORT:-}" ]; then
    export CDDL_MARIADB_PORT=${1:-13336}
    own_server=$work/server
    bash "$root/tests/servers/mariadb.sh" start "$own_server" "$CDDL_MARIADB_PORT"
  fi
}

sql() {
  mariadb --no-defaults -h127.0.0.1 -P"$CDDL_MARIADB_PORT" -uroot \
    --default-character-set=utf8mb4 "$@"
}

# A directory holding a link to the program: its results land beside it.
program_dir() {
  local dir=$work/$1
  mkdir -p "$dir/conf"
  ln -sf "$(readlink -f "$binary")" "$dir/corvane-ddl"
  echo "$dir"
}

# run DIR [OPTION...]: runs the program of DIR with its conf/run.conf and
# keeps its stdout, stderr, exit status and seconds taken beside it.
run() {
  local dir=$1
  shift
  local start=$SECONDS
  timeout 120 "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" "$@" \
    >"$dir/stdout" 2>"$dir/stderr"
  echo $? >"$dir/status"
  echo $((SECONDS - start)) >"$dir/elapsed"
}
status_is() { [ "$(cat "$1/status")" = "$2" ]; }

# A result an earlier run left, which failed runs must not touch.
leave_earlier_result() {
  mkdir -p "$1/result"
  echo "SELECT 1;" >"$1/result/earlier.sql"
}
only_earlier_result() { [ "$(ls "$1/result")" = earlier.sql ]; }

check() {
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
