#!/usr/bin/env bash
# Hive at warehouse scale, against the HiveServer2 test server
# (tests/servers/hive_server.py) serving a generated warehouse
# (tests/servers/hive_warehouse.py) whose every statement takes a while:
# tables described on several sessions give the files of one session; only
# the databases a rule names are listed; a DESCRIBE failing on one session
# mid-read ends the run as it always has, every session closed; a terminal
# shows the status line; -v 1 logs the sessions and the databases.
#
#   hive_sessions_test.sh PATH-TO-corvane-ddl
set -uo pipefail

binary=$(readlink -f "${1:?usage: hive_sessions_test.sh PATH-TO-corvane-ddl}")
source "$(dirname "$0")/lib.sh"
py=/usr/bin/python3  # Debian's, which has python3-thrift
next_port=${CDDL_HIVE_PORT:-17500}

# Four databases of 30 tables; the rules below pick 70 of them.
fixture=$work/warehouse.json
"$py" "$root/tests/servers/hive_warehouse.py" "$fixture" 4 30 ||
  { echo "FAIL: making the warehouse"; exit 1; }
hive_up warehouse nosasl "$fixture" --delay 0.02 || { echo "FAIL: starting hive_server.py"; exit 1; }
port=$hive_port
described=70

# configure NAME PORT [SESSIONS]: a program directory whose rules take all
# of wh00 and wh01 and ten tables of wh01 and wh02 (wh01's ten, picked
# twice, are described once and filed under the later rule); no rule
# names wh03.
configure() {
  local dir
  dir=$(program_dir "$1")
  cat >"$dir/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
port = $2
user = hive
password =
type = hive
authentication = nosasl
timeout = 20
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
${3:+hive_sessions = $3}
[table-rule.1]
database = ^wh0[01]\$
table = .*
[table-rule.2]
database = ^wh0[12]\$
table = ^t001[0-9]\$
CONF
  echo "$dir"
}

# events NAME PYTHON: runs PYTHON with `events`, the server NAME's log,
# `statements` its statements and `sessions` the sessions it opened.
events() {
  "$py" - "$work/$1.log" "$2" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
statements = [e["text"] for e in events if e["event"] == "statement"]
sessions = [e["session"] for e in events if e["event"] == "open_session"]
closed = [e["session"] for e in events if e["event"] == "close_session"]
exec(sys.argv[2])
PY
}
first_stderr_line_is() { [ "$(head -n 1 "$1/stderr")" = "$2" ]; }
dated_line_is() {  # DIR MESSAGE: standard error is one dated line ending with MESSAGE
  [ "$(wc -l <"$1/stderr")" -eq 1 ] &&
    grep -q -x -E "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*" "$1/stderr" &&
    [ "$(cut -c 21- "$1/stderr")" = "$2" ] || { cat "$1/stderr"; false; }
}

# --- one session and eight: the same files ------------------------------------------

one=$(configure one "$port" 1)
: >"$work/warehouse.log"
run "$one"
check "one session: exits 0" status_is "$one" 0
check "one session: one session, the descriptions one after another in rule order" events warehouse '
assert len(sessions) == 1 and closed == sessions, (sessions, closed)
describes = [t for t in statements if t.startswith("describe")]
want = [f"describe formatted `wh0{d}`.`t{t:04d}`" for d in (0, 1) for t in range(30)]
want += [f"describe formatted `wh02`.`t{t:04d}`" for t in range(10, 20)]
assert describes == want, describes'

many=$(configure many "$port")
: >"$work/warehouse.log"
run "$many" -v 1
check "eight sessions: exits 0" status_is "$many" 0
check "eight sessions: nothing on standard error" test ! -s "$many/stderr"
check "eight sessions: the files of one session" diff -r "$one/result" "$many/result"
check "eight sessions: the files hold every described table" \
  test "$(grep -c '^CREATE TABLE' "$many/result/corvane-create.all.sql")" -ge 2
check "eight sessions: the descriptions spread over eight sessions, each table once" events warehouse "
describes = [e for e in events if e['event'] == 'statement' and e['text'].startswith('describe')]
assert len(describes) == $described == len({e['text'] for e in describes}), len(describes)
assert len(sessions) == 8 and len({e['session'] for e in describes}) == 8, sessions"
check "eight sessions: every session closed" events warehouse '
assert sorted(closed) == sorted(sessions), (sessions, closed)
assert [e["event"] for e in events].count("close_operation") == len(statements)'
check "eight sessions: only the databases a rule names listed" events warehouse '
listings = [t for t in statements if t.startswith("show")]
assert listings == ["show databases", "show tables from wh00", "show tables from wh01",
                    "show tables from wh02"], listings'
check "-v 1: the databases listed and read" \
  grep -q -F "the server listed 4 databases; the rules can select tables in 3" "$many"/corvane-ddl.*INFO*
check "-v 1: the databases read by name" \
  grep -q -F "the tables of databases wh00, wh01, wh02 listed: 90 tables" "$many"/corvane-ddl.*INFO*
check "-v 1: the sessions used" \
  grep -q -F "the catalog read ran $described statements on 8 connections (7 opened for it)" \
  "$many"/corvane-ddl.*INFO*

# --- snapshots -----------------------------------------------------------------------

run "$many" -dump_catalog "$work/warehouse.snapshot"
check "snapshot: exits 0" status_is "$many" 0
check "snapshot: the databases listed and those read" "$py" -c '
import json, sys
d = json.load(open(sys.argv[1]))["databases"]
assert d == {"listed": ["wh00", "wh01", "wh02", "wh03"], "read": ["wh00", "wh01", "wh02"]}, d' \
  "$work/warehouse.snapshot"
replay=$(configure replay "$port")
run "$replay" -from_catalog "$work/warehouse.snapshot"
check "replay: the files of the live run" diff -r "$one/result" "$replay/result"
printf '\n[table-rule.3]\ndatabase = ^wh03$\ntable = .*\n' >>"$replay/conf/run.conf"
run "$replay" -from_catalog "$work/warehouse.snapshot"
check "replay needing an unread database: exits 2" status_is "$replay" 2
check "replay needing an unread database: names it and the way out" first_stderr_line_is "$replay" \
  "panic: catalog snapshot $work/warehouse.snapshot: the rules select tables in database \"wh03\", which the server listed but the snapshot did not read: take a new snapshot (-dump_catalog) with these rules"

# --- a DESCRIBE failing on one session mid-read ---------------------------------------

message="Error while executing query: Error while compiling statement: FAILED: SemanticException Unable to fetch table: MetaException(message:the metastore did not answer) (SQLState 42000, errorCode 40000)"
# A server of its own for each run: it fails the 40th DESCRIBE it gets.
for sessions in 1 8; do
  hive_up "failing_$sessions" nosasl "$fixture" --delay 0.02 --fail-describe 40 ||
    { echo "FAIL: starting hive_server.py"; exit 1; }
  dir=$(configure "failing_$sessions" "$hive_port" "$sessions")
  leave_earlier_result "$dir"
  run "$dir"
  check "failing, $sessions sessions: exit status 1" status_is "$dir" 1
  check "failing, $sessions sessions: one dated line" dated_line_is "$dir" "$message"
  check "failing, $sessions sessions: no progress line" test ! -s "$dir/stdout"
  check "failing, $sessions sessions: earlier results untouched" only_earlier_result "$dir"
  check "failing, $sessions sessions: the failure came mid-read, every session closed" events "failing_$sessions" "
assert [e['event'] for e in events].count('fail') == 1, events
assert (len(sessions) == 1) == ($sessions == 1) and len(sessions) <= $sessions, sessions
assert sorted(closed) == sorted(sessions), (sessions, closed)
assert 'set hive.metastore.uris' not in statements, statements
# One session stops at the failure; others may finish the statements
# they have started, and take more while the failure is being raised.
describes = len([t for t in statements if t.startswith('describe')])
assert 40 <= describes <= $described and ($sessions > 1 or describes == 40), describes"
done

# --- the status line on a terminal --------------------------------------------------------

script -qefc "$(printf '%q ' "$many/corvane-ddl" -c "$many/conf/run.conf" -log_dir "$many")" \
  /dev/null </dev/null >"$work/terminal"
check "terminal: exits 0" [ $? -eq 0 ]
check "terminal: the status line counts the descriptions" \
  grep -q -E $'\r'"reading the catalog, [0-9]+ s: [0-9]+ of $described statements done" "$work/terminal"
check "terminal: the same files" diff -r "$one/result" "$many/result"

finish
