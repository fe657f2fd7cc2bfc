#!/usr/bin/env bash
# Proves the HiveServer2 test server (tests/servers/hive_server.py) against
# a client we did not write: the npm package hive-driver, in its NoSasl,
# plain TCP (SASL PLAIN) and plain HTTP (Basic) modes.
#
#   hive_server_test.sh [PATH-TO-corvane-ddl]   (the program is not used)
#
# Each mode reads a statement's rows (text, numbers, booleans and NULLs,
# over more than one batch) and sees a failing statement and a refused
# login fail. A server given a delay holds each statement that long, and
# one told to fail the second DESCRIBE fails that one alone. Needs node and npm; hive-driver is installed into
# tests/servers/npm at run time.
set -uo pipefail

binary=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
py=/usr/bin/python3
npm_dir=$root/tests/servers/npm
password='Pr00f:pw@/%'

fixture=$work/fixture.json
"$py" - "$fixture" "$password" <<'PY'
import json, sys
path, password = sys.argv[1:]
rows = [[i, f"name {i} ünï", None if i % 3 == 0 else i * 1000000007, i % 2 == 0,
         None if i % 5 == 0 else f"c{i}"] for i in range(2500)]
fixture = {
    "users": {"prover": password},
    "statements": {
        "SELECT id, name, big, even, code FROM proof": {
            "columns": [["id", "INT"], ["name", "STRING"], ["big", "BIGINT"],
                        ["even", "BOOLEAN"], ["code", "STRING"]],
            "rows": rows, "running": 3},
        "show tables from sales": {"columns": ["tab_name"], "rows": [["orders"], ["items"]]},
        "describe formatted `sales`.`orders`": {
            "columns": ["col_name", "data_type", "comment"],
            "rows": [["# col_name", "data_type", "comment"], ["id", "int", None]]},
        "SELECT broken": {"error": {"message": "Error while compiling statement: FAILED: "
                                    "SemanticException [Error 10001]: Table not found broken",
                                    "sqlState": "42S02", "errorCode": 10001, "at": "execute"}},
    },
}
json.dump(fixture, open(path, "w"), ensure_ascii=False)
PY

next_port=${CDDL_HIVE_PORT:-17300}

# expected STATEMENT: the fixture's answer as hive_query.js prints it.
expected() {
  "$py" - "$fixture" "$1" <<'PY'
import json, sys
answer = json.load(open(sys.argv[1]))["statements"][sys.argv[2]]
names = [c if isinstance(c, str) else c[0] for c in answer["columns"]]
print(json.dumps({"columns": names, "rows": answer["rows"]}, ensure_ascii=False, sort_keys=True))
PY
}

query() {  # MODE PORT USER PASSWORD STATEMENT
  HIVE_PASSWORD=$4 timeout 60 node "$npm_dir/hive_query.js" "$1" "$2" "$3" "$5" \
    >"$work/query.out" 2>"$work/query.err"
}

rows_match() {  # MODE PORT STATEMENT
  query "$1" "$2" prover "$password" "$3" || { cat "$work/query.out" "$work/query.err"; return 1; }
  diff <(expected "$3") <("$py" -c 'import json,sys; print(json.dumps(json.load(sys.stdin), ensure_ascii=False, sort_keys=True))' <"$work/query.out") >"$work/diff" ||
    { head -c 600 "$work/diff"; return 1; }
}

fails_with() {  # MODE PORT USER PASSWORD STATEMENT TEXT
  query "$1" "$2" "$3" "$4" "$5"
  [ $? -eq 1 ] && grep -q -F -- "$6" "$work/query.out" || { cat "$work/query.out" "$work/query.err"; return 1; }
}

if ! npm_install "$work/npm.log"; then
  check "npm install of hive-driver" bash -c 'cat "$1"; false' _ "$work/npm.log"
  finish
  exit
fi

hive_up nosasl nosasl "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
nosasl=$hive_port
hive_up plain ldap "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
plain=$hive_port
hive_up http http-ldap "$fixture" || { echo "FAIL: starting hive_server.py"; exit 1; }
http=$hive_port

for mode in nosasl plain http; do
  port=${!mode}
  check "hive-driver $mode: 2,500 rows of five types with NULLs" \
    rows_match "$mode" "$port" "SELECT id, name, big, even, code FROM proof"
  check "hive-driver $mode: a listing" rows_match "$mode" "$port" "show tables from sales"
  check "hive-driver $mode: a failing statement fails with the server's message" \
    fails_with "$mode" "$port" prover "$password" "SELECT broken" "Table not found broken"
done
check "hive-driver plain: a wrong password is refused" \
  fails_with plain "$plain" prover "x$password" "show tables from sales" "Error validating the login"
check "hive-driver http: a wrong password is refused" \
  fails_with http "$http" prover "x$password" "show tables from sales" "401"

# The delay and the failing DESCRIBE.
hive_up delayed nosasl "$fixture" --delay 0.3 --fail-describe 2 ||
  { echo "FAIL: starting hive_server.py"; exit 1; }
delayed=$hive_port
describe='describe formatted `sales`.`orders`'
held_at_least() {  # SECONDS COMMAND...: COMMAND succeeds and takes SECONDS or more
  local start end
  start=$(date +%s.%N)
  "${@:2}" || return 1
  end=$(date +%s.%N)
  "$py" -c 'import sys; sys.exit(float(sys.argv[2]) - float(sys.argv[1]) < float(sys.argv[3]))' \
    "$start" "$end" "$1"
}
check "delay: a statement is held the delay" held_at_least 0.3 rows_match nosasl "$delayed" "$describe"
check "fail-describe: the second DESCRIBE fails" \
  fails_with nosasl "$delayed" prover "$password" "$describe" "Unable to fetch table"
check "fail-describe: the third is answered" rows_match nosasl "$delayed" "$describe"
check "log: statements and closes name their sessions" "$py" - "$work/delayed.log" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
opened = [e["session"] for e in events if e["event"] == "open_session"]
closed = [e["session"] for e in events if e["event"] == "close_session"]
used = [e["session"] for e in events if e["event"] == "statement"]
assert len(opened) == 3 and len(set(opened)) == 3 and used == opened, (opened, used)
# The client leaves the session of its failed statement open.
assert closed == [opened[0], opened[2]], (opened, closed)
assert [e["text"] for e in events if e["event"] == "fail"] == ["describe formatted `sales`.`orders`"]
PY

check "log: hive-driver's logins as the server saw them" "$py" - "$work" <<'PY'
import json, sys
def events(name):
    return [json.loads(l) for l in open(f"{sys.argv[1]}/{name}.log", encoding="utf-8")]
plain = [e for e in events("plain") if e["event"] == "login"]
assert any(e["ok"] and e["user"] == "prover" for e in plain), plain
assert any(not e["ok"] for e in plain), plain
http = [e for e in events("http") if e["event"] == "http"]
assert any(e["outcome"] == 200 and e.get("user") == "prover" for e in http), http
assert any(e["outcome"] == 401 for e in http), http
fetches = [e for e in events("nosasl") if e["event"] == "fetch"]
assert any(e["rows"] == 0 for e in fetches), fetches
PY

finish
