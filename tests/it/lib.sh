# Shared by the end-to-end tests: the test servers, a program directory to
# run the built binary from, result comparison and checks.
#
# Source it after setting `binary` to the program under test.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/servers/lib.sh"
failures=0
checks=0

work=$(mktemp -d /tmp/cddl-it.XXXXXX)
own_servers=()  # "kind dir" of each server this test started
own_pids=()     # test servers this test started, stopped by PID
cleanup() {
  local server pid
  for server in "${own_servers[@]}"; do
    bash "$root/tests/servers/${server% *}.sh" stop "${server#* }"
  done
  for pid in "${own_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  [ -n "${CDDL_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# start_server KIND DIR: starts tests/servers/KIND.sh in DIR, stopped when
# the test ends, on a free port (another when that one is taken before the
# server binds it); sets server_port.
start_server() {
  local attempt
  own_servers+=("$1 $2")
  for attempt in 1 2 3 4 5; do
    server_port=$(free_port)
    bash "$root/tests/servers/$1.sh" start "$2" "$server_port" && return 0
  done
  echo "FAIL: cannot start $1" >&2
  return 1
}

# A host name that never resolves: .invalid is reserved for that.
unresolvable=no-such-host.invalid

# Uses the server scripts/test.sh started, else starts one of our own.
mariadb_up() {
  if [ -z "${CDDL_MARIADB_PORT:-}" ]; then
    start_server mariadb "$work/mariadb" || return 1
    export CDDL_MARIADB_PORT=$server_port
  fi
}
postgres_up() {
  if [ -z "${CDDL_PG_PORT:-}" ]; then
    start_server postgres "$work/postgres" || return 1
    export CDDL_PG_PORT=$server_port
  fi
}
clickhouse_up() {
  if [ -z "${CDDL_CLICKHOUSE_PORT:-}" ]; then
    start_server clickhouse "$work/clickhouse" || return 1
    export CDDL_CLICKHOUSE_PORT=$server_port
  fi
}

# mariadb_catalog_json FILE: every table and view of the test MariaDB with
# its type, as check_pipelines reads a catalog.
mariadb_catalog_json() {
  sql -N -B -r -e "SELECT JSON_ARRAYAGG(JSON_ARRAY(TABLE_SCHEMA, TABLE_SCHEMA, TABLE_NAME,
                   TABLE_TYPE)) FROM information_schema.TABLES" >"$1"
}

# check_pipelines RESULT_DIR CONF CATALOG_JSON [PLACEHOLDER]: the Flink CDC
# pipelines of a run, read by an independent YAML parser (the npm package
# yaml, installed into tests/servers/npm on first use) and checked against
# the catalog, the configuration and the run's Flink SQL jobs.
check_pipelines() {
  if [ ! -d "$root/tests/servers/npm/node_modules/yaml" ] &&
     ! (cd "$root/tests/servers/npm" && timeout 300 npm install --no-audit --no-fund) \
       >"$work/npm.log" 2>&1; then
    cat "$work/npm.log"
    return 1
  fi
  node "$root/tests/it/check_pipeline.js" "$@"
}

# serve LOG COMMAND...: starts a test helper told to listen on port 0 (it
# binds a port the kernel picks, prints "port N", then "ready") and waits
# for it; sets served_port and served_pid. It is stopped when the test
# ends. A helper that does not start is a failed check.
serve() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  served_pid=$!
  own_pids+=("$served_pid")
  for _ in $(seq 1 400); do
    if grep -q '^ready$' "$log"; then
      served_port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$log")
      return 0
    fi
    kill -0 "$served_pid" 2>/dev/null || break
    sleep 0.05
  done
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "FAIL: $* did not start:"
  cat "$log"
  return 1
}

# tds_up FIXTURE FIRST-PORT: starts the TDS test server on the first free
# port of the ten from FIRST-PORT, logging to $work/tds.log; sets tds_port
# and tds_pid. The server stops when the test ends.
tds_up() {
  local fixture=$1 port
  for port in $(seq "$2" $(($2 + 9))); do
    port_open "$port" && continue
    python3 "$root/tests/servers/tds_server.py" "$port" "$fixture" --log "$work/tds.log" \
      >"$work/tds.out" 2>"$work/tds.err" &
    tds_pid=$!
    own_pids+=("$tds_pid")
    for _ in $(seq 200); do
      grep -q '^ready$' "$work/tds.out" && { tds_port=$port; return 0; }
      kill -0 "$tds_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$tds_pid" 2>/dev/null
  done
  cat "$work/tds.err" >&2
  return 1
}

sql() {
  mariadb --no-defaults -h127.0.0.1 -P"$CDDL_MARIADB_PORT" -uroot \
    --default-character-set=utf8mb4 "$@"
}

# mariadb_config DIR OUTPUT_DIR DATABASE TABLE: DIR/conf/run.conf for the
# test MariaDB's root, writing into OUTPUT_DIR, with one rule
# [table-rule.1] on the patterns DATABASE and TABLE; more of the rule may
# be appended.
mariadb_config() {
  cat >"$1/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
port = $CDDL_MARIADB_PORT
user = root
password =
type = mysql
[other]
output_dir = $2
be_num = 3
use_decimal_v3 = true
[table-rule.1]
database = $3
table = $4
CONF
}

# wide_tables DB COUNT: the database DB, made anew, with COUNT tables of
# twenty columns, named apart so that no rule merges them as shards.
wide_tables() {
  local db=$1 t c cols
  {
    echo "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db;"
    for t in $(seq -w 1 "$2"); do
      cols=""
      for c in $(seq -w 1 19); do cols+=", column_${c}_of_table_$t varchar(40) COMMENT 'column $c'"; done
      echo "CREATE TABLE $db.table_$t (id int PRIMARY KEY$cols);"
    done
  } | sql
}

# copied_tables SNAPSHOT OUT DB COPIES: writes to OUT the catalog snapshot
# SNAPSHOT with the tables of DB copied COPIES times under new names: a
# catalog large enough to catch a run while it writes.
copied_tables() {
  python3 - "$@" <<'PY'
import copy, json, sys
path, out, db, copies = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
snapshot = json.load(open(path))
big = {"tables": [], "columns": [], "key_columns": []}
for copy_no in range(copies):
    for kind in big:
        for record in snapshot[kind]:
            if record["TABLE_SCHEMA"] != db:
                continue
            record = copy.deepcopy(record)
            record["TABLE_NAME"] += f"_copy{copy_no}"
            big[kind].append(record)
snapshot.update(big)
json.dump(snapshot, open(out, "w"))
PY
}

# A directory holding a link to the program: its results land beside it.
program_dir() {
  local dir=$work/$1
  mkdir -p "$dir/conf"
  ln -sf "$(readlink -f "$binary")" "$dir/corvane-ddl"
  echo "$dir"
}

# clock_ms: the time of day in milliseconds.
clock_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }

# waited_out MS SECONDS: a run that took MS milliseconds waited out a
# time-out of SECONDS and then gave up, within a margin of 20 s that a
# loaded 2-core machine keeps (without the time-out it would wait for the
# 120 s limit of its run).
waited_out() {
  [ "$1" -ge $(($2 * 1000)) ] && [ "$1" -lt $((($2 + 20) * 1000)) ] ||
    { echo "took $1 ms with a time-out of $2 s"; false; }
}

# run DIR [OPTION...]: runs the program of DIR with its conf/run.conf and
# keeps its stdout, stderr, exit status and milliseconds taken beside it.
run() {
  local dir=$1
  shift
  local start
  start=$(clock_ms)
  timeout 120 "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" "$@" \
    >"$dir/stdout" 2>"$dir/stderr"
  echo $? >"$dir/status"
  echo $(($(clock_ms) - start)) >"$dir/elapsed_ms"
}
status_is() { [ "$(cat "$1/status")" = "$2" ]; }

# without_slow_reports: standard input without the access layer's reports
# of slow statements, which a busy machine adds to a run's standard output
# anywhere among its lines.
without_slow_reports() { grep -v -x -F '[SLOW SQL >= 200ms]'; }

# A result an earlier run left, which failed runs must not touch.
leave_earlier_result() {
  mkdir -p "$1/result"
  echo "SELECT 1;" >"$1/result/earlier.sql"
}
only_earlier_result() { [ "$(ls "$1/result")" = earlier.sql ]; }

# matches_expected RESULT_DIR EXPECTED_DIR PORT: the result files, with the
# server's port written as @PORT@ (all that differs between servers), equal
# the expected ones. CDDL_UPDATE_EXPECTED=1 rewrites the expected files from
# this run instead (review the diff before committing it).
matches_expected() {
  local from=$1 expected=$2 port=$3 got=$work/normalised/$(basename "$2") f
  rm -rf "$got"
  mkdir -p "$got"
  for f in "$from"/*; do
    sed -e "s/'port' = '$port'/'port' = '@PORT@'/" \
        -e "s/\"port\" = \"$port\"/\"port\" = \"@PORT@\"/" \
        -e "s/^  port: $port\$/  port: @PORT@/" "$f" >"$got/$(basename "$f")"
  done
  if [ "${CDDL_UPDATE_EXPECTED:-}" = 1 ]; then
    rm -rf "$expected"
    mkdir -p "$(dirname "$expected")"
    cp -r "$got" "$expected"
    echo "updated $expected"
  fi
  if [ ! -d "$expected" ]; then
    echo "no expected results in $expected"
    return 1
  fi
  diff -r "$expected" "$got"
}


# list_matches STDOUT EXPECTED_DIR PORT: the preview a -list run printed in
# STDOUT, slow statements' reports aside, equals EXPECTED_DIR/list.tsv (see
# matches_expected).
list_matches() {
  local got=$work/list/$(basename "$2")
  mkdir -p "$got"
  without_slow_reports <"$1" >"$got/list.tsv"
  matches_expected "$got" "$2" "$3"
}

# previews CASE FAILING_CASE PORT MESSAGE, in the tests whose `run CASE`
# runs $prog/conf/CASE.ini (setting rc, out and err) and that keep
# expected files in $cases/expected: the preview (-list) of CASE writes
# nothing and prints $cases/expected/list/list.tsv; that of FAILING_CASE,
# whose run fails, fails as that run does, with status 2 and MESSAGE.
previews() {
  sed -e 's|^output_dir = .*|output_dir = out/list|' "$prog/conf/$1.ini" >"$prog/conf/list.ini"
  run list -list
  check "list: exit status 0" test "$rc" -eq 0
  check "list: no output directory" test ! -e "$prog/out/list"
  check "list: as expected" list_matches <(printf '%s\n' "$out") "$cases/expected/list" "$3"
  run "$2" -list
  check "list of $2: exit status 2, as its run" test "$rc" -eq 2
  check "list of $2: the run's message" test "$(head -n 1 <<<"$err")" = "panic: $4"
}

# hive_up NAME MODE FIXTURE [OPTION...]: starts the HiveServer2 test server
# (under Debian's python3, which has python3-thrift and python3-gssapi) on
# the first free port from $next_port, with the KDC's service keytab when
# there is a KDC, logging to $work/NAME.log; sets hive_port. A server that
# exits before it is ready (its port taken by another test meanwhile) is
# started again on the next port. It is stopped when the test ends.
# CDDL_HIVE_PORT moves the first port tried.
next_port=${CDDL_HIVE_PORT:-17100}
hive_up() {
  local name=$1 mode=$2 fx=$3 port pid
  shift 3
  for port in $(seq "$next_port" $((next_port + 50))); do
    port_open "$port" && continue
    KRB5_KTNAME=FILE:${CDDL_KDC_DIR:-$work}/hive.keytab \
      /usr/bin/python3 "$root/tests/servers/hive_server.py" "$port" "$fx" --mode "$mode" \
      --log "$work/$name.log" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    own_pids+=("$pid")
    for _ in $(seq 400); do
      grep -q '^ready$' "$work/$name.out" 2>/dev/null && { hive_port=$port; next_port=$((port + 1)); return 0; }
      kill -0 "$pid" 2>/dev/null || continue 2
      sleep 0.05
    done
    cat "$work/$name.err" >&2
    return 1
  done
  cat "$work/$name.err" >&2
  return 1
}

# npm_install LOG: installs the npm clients the test-server tests prove
# their servers with into tests/servers/npm, logging to LOG. Under ctest -j
# two tests may ask at once, and npm does not share a folder: the install
# holds the folder alone, then the test holds it shared until it ends, so
# that no install rewrites the clients under it.
npm_install() {
  local status
  exec {npm_lock}<"$root/tests/servers/npm"
  flock "$npm_lock"
  (cd "$root/tests/servers/npm" && timeout 300 npm install --no-audit --no-fund) >"$1" 2>&1
  status=$?
  flock -s "$npm_lock"
  return "$status"
}

# reads_databases FILE N: the log in FILE (-v 1) says the server listed
# some databases and the rules can select tables in N of them; N "all":
# in every one listed. The count listed is read from the same line: other
# tests create and drop databases on a shared server meanwhile.
reads_databases() {
  if [ "$2" = all ]; then
    grep -qE "the server listed ([0-9]+) databases; the rules can select tables in \1\$" "$1"
  else
    grep -qE "the server listed [0-9]+ databases; the rules can select tables in $2\$" "$1"
  fi
}

# key_roles_match DIR: the mapping report in DIR gives the columns of each
# Corvane table's key clause in DIR's corvane-create.all.sql that clause's
# model as key role, and no other column one.
key_roles_match() {
  python3 "$root/tests/it/check_key_roles.py" "$1/mapping-report.csv" "$1/corvane-create.all.sql"
}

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

# hostile_runs SOURCE: runs the program on the plain and the hostile
# variant of tests/it/hostile.py's catalog, as written by `hostile.py
# SOURCE $work` and served on $port, each in a program directory of its
# own; then check_quoting.py compares the two results.
hostile_runs() {
  local variant dir
  for variant in plain hostile; do
    dir=$(program_dir "$variant")
    sed "s/@PORT@/$port/" "$work/$variant.conf" >"$dir/conf/run.conf"
    run "$dir"
    check "$1 $variant: exits 0" status_is "$dir" 0
    check "$1 $variant: nothing on standard error" test ! -s "$dir/stderr"
    head -n 5 "$dir/stderr"
  done
  check "$1: hostile texts stay data in every statement" python3 "$root/tests/it/check_quoting.py" \
    "$work/plain/result" "$work/hostile/result" "$work/expected.json"
}
