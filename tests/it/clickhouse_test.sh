#!/usr/bin/env bash
# End-to-end runs of the ClickHouse source.
#
#   clickhouse_test.sh CORVANE_DDL_BINARY
#
# Against Debian's real 18.16 server (the old catalog: no information_schema,
# .inner.NAME storage tables): the fixture catalog tests/it/clickhouse/
# schema.sql through each fixture configuration, every result file compared
# with tests/it/clickhouse/expected/, the failures with their exact texts,
# and connections cut or stalled mid-answer by tests/servers/tcp_relay.py.
# Against tests/servers/clickhouse_server.py playing a current server from
# the fixtures tests/it/clickhouse/current_server.py writes: the statements
# of a current server, .inner_id. storage tables under their view's name,
# and their failures.
#
# Uses the server on $CDDL_CLICKHOUSE_PORT when set, else starts its own.
# CDDL_UPDATE_EXPECTED=1 rewrites the expected files from this run instead
# of comparing.
set -uo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/clickhouse
source "$here/lib.sh"

clickhouse_up || exit 1
port=$CDDL_CLICKHOUSE_PORT

# The test servers and relays this script starts, stopped by PID at exit.
helpers=()
stop_helpers() {
  local pid
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  helpers=()
}
trap 'stop_helpers; cleanup' EXIT

# start_helper LOG COMMAND...: starts a helper told to listen on port 0 and
# waits until it is ready (see serve); sets helper_port. A helper that does
# not start is a failed check.
start_helper() {
  serve "$@" || return 1
  helpers+=("$served_pid")
  helper_port=$served_port
}

clickhouse-client --host 127.0.0.1 --port "$port" --multiquery <"$fixtures/schema.sql" ||
  { echo "FAIL: loading the fixture schema"; exit 1; }
odd_password=$(bash "$root/tests/servers/clickhouse.sh" odd-password)

# configure NAME CONF [PORT] [PASSWORD]: a program directory for the case,
# with the fixture configuration filled in.
configure() {
  local dir
  dir=$(program_dir "$1")
  # The INI value is the rest of the line, taken as it stands.
  PORT=${3:-$port} PW=${4:-} awk '{
    line = $0
    if ((i = index(line, "@PASSWORD@")) > 0)
      line = substr(line, 1, i - 1) ENVIRON["PW"] substr(line, i + 10)
    gsub(/@PORT@/, ENVIRON["PORT"], line)
    print line
  }' "$fixtures/conf/$2.conf" >"$dir/conf/run.conf"
  echo "$dir"
}

first_stderr_line_is() { [ "$(head -n 1 "$1/stderr")" = "$2" ]; }
never_shows() { ! grep -rqF -- "$1" "${@:2}"; }

# succeeds CASE CONF PORT [PASSWORD]: exit 0, nothing on standard error,
# the expected files, and a second run byte-identical.
succeeds() {
  local name=$1 dir
  dir=$(configure "$name" "$2" "$3" "${4:-}")
  run "$dir"
  check "$name: exits 0" status_is "$dir" 0
  status_is "$dir" 0 || head -n 5 "$dir/stderr"
  check "$name: nothing on standard error" test ! -s "$dir/stderr"
  check "$name: only the Corvane table files" \
    test -z "$(ls "$dir/result" | grep -v -E '^corvane-create\.(all|[0-9]+)\.sql$')"
  check "$name: result files as expected" \
    matches_expected "$dir/result" "$fixtures/expected/$name" "$3"
  cp -r "$dir/result" "$dir/first"
  run "$dir"
  check "$name: second run byte-identical" diff -r "$dir/first" "$dir/result"
}

# fails CASE CONF PORT MESSAGE: status 2, "panic: MESSAGE", earlier results
# untouched.
fails() {
  local name=$1 dir
  dir=$(configure "$name" "$2" "$3")
  leave_earlier_result "$dir"
  run "$dir"
  check "$name: exits 2" status_is "$dir" 2
  check "$name: panic: $4" first_stderr_line_is "$dir" "panic: $4"
  check "$name: earlier results untouched" only_earlier_result "$dir"
}

# --- The real 18.16 server -------------------------------------------------

succeeds main main "$port"
succeeds decimal_v2 decimal_v2 "$port"
succeeds odd_login odd_login "$port" "$odd_password"
dir=$work/odd_login
check "odd login: the password never shows" never_shows "$odd_password" \
  "$dir/stdout" "$dir/stderr" "$dir"/corvane-ddl.*

# Only the databases a rule names are read, the list bound into the
# statements; a rule naming every database makes the read whole. Both
# write main's files.
narrow=$(configure narrow main "$port")
run "$narrow" -v 1 -alsologtostderr
check "narrow read: exits 0" status_is "$narrow" 0
check "narrow read: logs how many databases it reads of those listed" \
  reads_databases "$narrow/stderr" 3
check "narrow read: main's files" diff -r "$work/main/first" "$narrow/result"
wide=$(configure wide main "$port")
printf '\n[table-rule.99]\ndatabase = .*\ntable = ^no table has this name$\n' >>"$wide/conf/run.conf"
run "$wide" -v 1 -alsologtostderr
check "wide read: reads every database listed" reads_databases "$wide/stderr" all
check "wide read: main's files" diff -r "$work/main/first" "$wide/result"

# An expression is no default: each one the Corvane lines leave out has its
# note in the mapping report, computed columns' included.
dir=$(configure main_report main "$port")
run "$dir" -mapping_report
check "report: exits 0" status_is "$dir" 0
check "report: the scripts of a run without it" \
  diff -r -x mapping-report.csv "$work/main/result" "$dir/result"
check "report: key roles are the keys of the Corvane tables" key_roles_match "$dir/result"
for note in "default concat('k-', toString(k)) dropped" "default neg * 2 dropped" \
  "default lower(word) dropped"; do
  check "report: $note" grep -qF "$note" "$dir/result/mapping-report.csv"
done

# A snapshot of main, and a run from it pointed at a port nothing listens
# on: nothing connects, and the files are the live run's.
live=$(configure main_live main "$port")
run "$live" -dump_catalog "$live/catalog.json"
check "snapshot run: exits 0" status_is "$live" 0
replay=$(configure main_replay main 1)
run "$replay" -from_catalog "$live/catalog.json"
check "replay: exits 0" status_is "$replay" 0
check "replay: the files of the live run" diff -r "$live/result" "$replay/result"

fails nokept nokept "$port" "No matching table columns found."
fails nomatch nomatch "$port" "No matching table columns found."

# The preview writes nothing; the preview of a run that fails fails as the
# run does.
dir=$(configure list main "$port")
leave_earlier_result "$dir"
run "$dir" -list
check "list: exits 0" status_is "$dir" 0
check "list: output directory untouched" only_earlier_result "$dir"
check "list: as expected" list_matches "$dir/stdout" "$fixtures/expected/list" "$port"
dir=$(configure list_nomatch nomatch "$port")
leave_earlier_result "$dir"
run "$dir" -list
check "list of nomatch: exits 2, as its run" status_is "$dir" 2
check "list of nomatch: the run's message" first_stderr_line_is "$dir" \
  "panic: No matching table columns found."
check "list of nomatch: output directory untouched" only_earlier_result "$dir"

# A generator that fails: the earlier results stay as they were.
dir=$(configure aggregate aggregate "$port")
leave_earlier_result "$dir"
run "$dir"
check "aggregate: exits 2" status_is "$dir" 2
check "aggregate: names the column type" first_stderr_line_is "$dir" \
  "panic: Columns with \`AggregateFunction\` are not supported."
check "aggregate: earlier results untouched" only_earlier_result "$dir"

dir=$(configure wrong_password main "$port")
sed -i 's/^password = .*/password = not-the-Pw-9d2/' "$dir/conf/run.conf"
leave_earlier_result "$dir"
run "$dir"
check "wrong password: exits 2" status_is "$dir" 2
check "wrong password: the server's code and message" first_stderr_line_is "$dir" \
  "panic: Code: 193. DB::Exception: Wrong password for user tester"
check "wrong password: reported by the access layer" grep -qF \
  "failed to initialize database, got error Code: 193." "$dir/stdout"
check "wrong password: never printed" never_shows not-the-Pw-9d2 \
  "$dir/stdout" "$dir/stderr" "$dir"/corvane-ddl.*
check "wrong password: earlier results untouched" only_earlier_result "$dir"

# Port 1 is privileged and unused: the connection is refused.
fails closed_port main 1 "127.0.0.1:1: cannot connect: connection refused"
dir=$(configure unresolvable main "$port")
sed -i "s/^host = .*/host = $unresolvable/" "$dir/conf/run.conf"
leave_earlier_result "$dir"
run "$dir"
check "unresolvable host: exits 2" status_is "$dir" 2
check "unresolvable host: says so" first_stderr_line_is "$dir" \
  "panic: $unresolvable:$port: cannot resolve host: Name or service not known"
check "unresolvable host: earlier results untouched" only_earlier_result "$dir"

# --- Connections cut or stalled mid-answer -----------------------------------

# What only the tables statement and (on this server) the columns
# statement say; the capability probes before them read system.columns too.
declare -A triggers=([tables]="from system.tables a" [columns]="as column_default")
# relayed NAME MODE STATEMENT BYTES [DB-LINE]: a run of main, with DB-LINE
# added to its [db] section, through a relay on a port of its own
# (helper_port) that acts once STATEMENT is sent (tcp_relay.py MODE
# TRIGGER BYTES); sets dir. Fails when the relay does not start.
relayed() {
  start_helper "$work/$1.relay" python3 "$root/tests/servers/tcp_relay.py" \
    0 "$port" "$2" "${triggers[$3]}" "$4" raw || return 1
  dir=$(configure "$1" main "$helper_port")
  [ -z "${5:-}" ] || sed -i "s/^type = clickhouse\$/type = clickhouse\n$5/" "$dir/conf/run.conf"
  leave_earlier_result "$dir"
  run "$dir"
  stop_helpers
}

for statement in tables columns; do
  for bytes in 0 150 600; do
    name=cut-$statement-$bytes
    relayed "$name" cut "$statement" "$bytes" || continue
    check "$name: exits 2" status_is "$dir" 2
    check "$name: says which rows are missing" first_stderr_line_is "$dir" \
      "panic: Failed to get rows from information_schema.$statement."
    check "$name: the cut is reported" \
      grep -q "^\[error\] 127.0.0.1:$helper_port: read: the server closed the connection" "$dir/stdout"
    check "$name: and logged" grep -q "the server closed the connection" "$dir"/corvane-ddl.*WARNING*
    check "$name: earlier results untouched" only_earlier_result "$dir"
  done
done

for statement in tables columns; do
  name=stall-$statement
  relayed "$name" stall "$statement" 100 "timeout = 2" || continue
  check "$name: exits 2" status_is "$dir" 2
  check "$name: says which rows are missing" first_stderr_line_is "$dir" \
    "panic: Failed to get rows from information_schema.$statement."
  check "$name: the time-out is reported" grep -q "read: no answer within 2 s" "$dir/stdout"
  check "$name: waits out the time-out, then gives up" waited_out "$(cat "$dir/elapsed_ms")" 2
  check "$name: earlier results untouched" only_earlier_result "$dir"
done

# --- A current server, played by the test server ------------------------------

python3 "$fixtures/current_server.py" "$work" || { echo "FAIL: writing the fixtures"; exit 1; }
if start_helper "$work/current.server" python3 "$root/tests/servers/clickhouse_server.py" \
  0 "$work/current.json"; then
  succeeds current current "$helper_port"
  dir=$(configure current_report current "$helper_port")
  run "$dir" -mapping_report
  check "current report: key roles are the keys of the Corvane tables" key_roles_match "$dir/result"
  stop_helpers
fi

start_helper "$work/orphan.server" python3 "$root/tests/servers/clickhouse_server.py" \
  0 "$work/orphan.json" &&
  fails orphan current "$helper_port" \
    "Name of table[.inner_id.5f3c1a2e-7b4d-4e8f-9a01-23456789abcd] not found"
stop_helpers

start_helper "$work/failing.server" python3 "$root/tests/servers/clickhouse_server.py" \
  0 "$work/failing.json" &&
  fails failing current "$helper_port" "Failed to get rows from information_schema.tables."
check "failing: the server's message is logged" grep -qF \
  "Code: 60. DB::Exception: Table system.parts does not exist. (UNKNOWN_TABLE)" \
  "$work"/failing/corvane-ddl.*WARNING*
stop_helpers

finish
