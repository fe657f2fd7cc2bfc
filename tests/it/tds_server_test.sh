#!/usr/bin/env bash
# Proves the TDS test server (tests/servers/tds_server.py) against clients we
# did not write: FreeTDS's tsql (its own TDS library) and bsqldb (db-lib, the
# library the program's SQL Server source uses), and the npm package tedious.
#
#   tds_server_test.sh [PATH-TO-corvane-ddl]   (the program is not used)
#
# The server answers from tests/it/tds/proof.json plus a generated long
# statement (a request of several packets) and a generated large result (a
# reply of several packets). Each client's rows are compared with the
# fixture's. Needs tsql and bsqldb (freetds-bin), node and npm; tedious is
# installed into tests/servers/npm at run time.
set -uo pipefail

binary=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

user=tester
password='Pr00f-pw!'
npm_dir=$root/tests/servers/npm


# The fixture: proof.json, a statement of over 4096 bytes and a result of
# many packets.
fixture=$work/fixture.json
python3 - "$here/tds/proof.json" "$fixture" "$work" <<'PY'
import json, sys
source, target, work = sys.argv[1:]
with open(source, encoding="utf-8") as f:
    fixture = json.load(f)
shop = fixture["databases"]["shop"]["statements"]
names = [f"'item-{i:04d}'" for i in range(500)]
lines = [", ".join(names[i:i + 20]) for i in range(0, len(names), 20)]
long_statement = "SELECT id, name FROM dbo.items WHERE name IN (" + ",\n".join(lines) + ")"
shop[long_statement] = {
    "columns": [{"name": "id", "type": "int", "nullable": False}, {"name": "name", "type": "nvarchar"}],
    "rows": [[500, "the long one"]],
}
shop["SELECT id, name, code FROM dbo.big ORDER BY id"] = {
    "columns": [{"name": "id", "type": "bigint", "nullable": False},
                {"name": "name", "type": "nvarchar"},
                {"name": "code", "type": "varchar"}],
    "rows": [[i, f"row {i:05d} ünïcödé \U0001F600" if i % 7 else None, f"c{i}"] for i in range(3000)],
}
with open(target, "w", encoding="utf-8") as f:
    json.dump(fixture, f, ensure_ascii=False)
with open(f"{work}/long.sql", "w", encoding="utf-8") as f:
    f.write(long_statement + "\n")
PY
long_statement=$(cat "$work/long.sql")
big_statement="SELECT id, name, code FROM dbo.big ORDER BY id"
items_statement="SELECT id, name, legacy, small, tiny, big FROM dbo.items ORDER BY id"

tds_up "$fixture" 14330 || { echo "FAIL: starting tds_server.py"; exit 1; }
port=$tds_port

# FreeTDS: TDS 7.4 and UTF-8 towards us, whatever the locale.
printf '[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n' >"$work/freetds.conf"
export FREETDSCONF=$work/freetds.conf TDSVER=7.4

# expected FORMAT DATABASE STATEMENT: the fixture's answer as a client shows
# it. tsql: a header line, tab-separated, NULL for null; bsqldb (-q -t '|'):
# no header; tedious: JSON with bigint values as strings.
expected() {
  python3 - "$fixture" "$@" <<'PY'
import json, sys
path, form, database, statement = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    fixture = json.load(f)
db = fixture["databases"][database or fixture["default_database"]]
fold = (lambda s: s) if db.get("case_sensitive") else str.casefold
key = fold(" ".join(statement.split()))
answer = next(v for k, v in db["statements"].items() if fold(" ".join(k.split())) == key)
names = [c["name"] for c in answer["columns"]]
types = [c["type"] for c in answer["columns"]]
if form == "tedious":
    rows = [[str(v) if t == "bigint" and v is not None else v for v, t in zip(r, types)] for r in answer["rows"]]
    print(json.dumps({"columns": names, "rows": rows}, ensure_ascii=False, sort_keys=True))
    sys.exit()
text = lambda row, sep: sep.join("NULL" if v is None else str(v) for v in row)
if form == "tsql":
    print("\t".join(names))
for row in answer["rows"]:
    print(text(row, "\t" if form == "tsql" else "|"))
PY
}

# same EXPECTED GOT: equal files; shows the start of the difference if not.
same() {
  diff "$1" "$2" >"$work/diff" || { head -n 12 "$work/diff"; return 1; }
}

# tsql_run DATABASE PASSWORD: runs the statements on stdin ("go" after
# each); an empty DATABASE names none in the login.
tsql_run() {
  timeout 60 tsql -H 127.0.0.1 -p "$port" -U "$user" -P "$2" ${1:+-D "$1"} -o q \
    >"$work/tsql.out" 2>"$work/tsql.err"
}
tsql_rows() {  # DATABASE STATEMENT
  printf '%s\ngo\n' "$2" | tsql_run "$1" "$password" &&
    same <(expected tsql "$1" "$2") "$work/tsql.out"
}
# tsql_fails DATABASE PASSWORD STATEMENT MESSAGE-LINE...: no rows, the lines
# on stderr. (tsql's exit status tells a failed login, not a failed
# statement.)
tsql_fails() {
  local db=$1 pw=$2 statement=$3 line
  shift 3
  printf '%s\ngo\n' "$statement" | tsql_run "$db" "$pw"
  [ ! -s "$work/tsql.out" ] || { echo "tsql printed rows"; return 1; }
  for line in "$@"; do
    grep -q -x -F -- "$line" "$work/tsql.err" || { echo "no line: $line"; cat "$work/tsql.err"; return 1; }
  done
}

bsqldb_run() {  # DATABASE PASSWORD STATEMENT
  printf '%s\n' "$3" >"$work/bsqldb.sql"
  timeout 60 bsqldb -S "127.0.0.1:$port" -U "$user" -P "$2" -D "$1" -i "$work/bsqldb.sql" -q -t '|' \
    >"$work/bsqldb.out" 2>"$work/bsqldb.err"
}
bsqldb_rows() {  # DATABASE STATEMENT
  bsqldb_run "$1" "$password" "$2" && same <(expected bsqldb "$1" "$2") "$work/bsqldb.out"
}

tedious_run() {  # PASSWORD DATABASE STATEMENT [TIMEOUT_MS]
  TDS_PASSWORD=$1 timeout 60 node "$npm_dir/tds_query.js" "$port" "$user" "${@:2}" >"$work/tedious.out" 2>"$work/tedious.err"
}
tedious_rows() {  # DATABASE STATEMENT
  tedious_run "$password" "$@" || { cat "$work/tedious.out" "$work/tedious.err"; return 1; }
  same <(expected tedious "$1" "$2") <(python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin), ensure_ascii=False, sort_keys=True))' <"$work/tedious.out")
}
tedious_fails() {  # PASSWORD DATABASE STATEMENT TIMEOUT_MS EXPECTED-ERROR-JSON
  tedious_run "$1" "$2" "$3" "$4"
  [ $? -eq 1 ] || { cat "$work/tedious.out" "$work/tedious.err"; return 1; }
  python3 - "$5" "$work/tedious.out" <<'PY'
import json, sys
want = json.loads(sys.argv[1])
with open(sys.argv[2]) as f:
    got = json.load(f)["error"]
# Only the fields the case names; a value given as a list may be any of its items.
for k, v in want.items():
    if got.get(k) not in (v if isinstance(v, list) else [v]):
        sys.exit(f"{k}: got {got.get(k)!r}, want {v!r}")
PY
}

echo "tds_server.py on port $port"

# tsql: FreeTDS's own TDS library.
check "tsql: rows with non-ASCII text, a character outside the BMP and NULLs" tsql_rows shop "$items_statement"
check "tsql: no database named: the default one" tsql_rows "" "SELECT name FROM master.sys.databases ORDER BY name"
check "tsql: case-insensitive database ignores the case of the statement" \
  tsql_rows master "select NAME from MASTER.sys.databases order by name"
check "tsql: case-sensitive database, the fixture's case" \
  tsql_rows Cased "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME"
check "tsql: case-sensitive database, another case: error 208" \
  tsql_fails Cased "$password" "SELECT TABLE_NAME FROM information_schema.tables ORDER BY TABLE_NAME" \
  "Msg 208 (severity 16, state 1) from tds-test Line 1:" $'\t"Invalid object name \'information_schema.tables\'."'
check "tsql: statement of several packets" tsql_rows shop "$long_statement"
check "tsql: result of several packets" tsql_rows shop "$big_statement"
# FreeTDS's packet trace (TDSDUMP) shows the framing as the client saw it:
# with 8192-byte packets asked for in the login, a message of several
# packets each way, all but the last exactly 8192 bytes and without the
# end-of-message bit.
tsql_framing() {
  sed 's/^\[global\]$/&\n\tinitial block size = 8192/' "$FREETDSCONF" >"$work/freetds-8k.conf"
  printf '%s\ngo\n%s\ngo\n' "$long_statement" "$big_statement" |
    FREETDSCONF=$work/freetds-8k.conf TDSDUMP=$work/tsql.dump tsql_run shop "$password" || return 1
  python3 - "$work/tsql.dump" <<'PY'
import re, sys
packets = []  # (direction, type, status, length)
lines = open(sys.argv[1], encoding="latin-1").read().splitlines()
for i, line in enumerate(lines[:-1]):
    m = re.search(r"(Sending|Received) packet$", line)
    if m:
        head = bytes.fromhex(lines[i + 1][5:53].replace("-", " "))
        packets.append((m.group(1), head[0], head[1], int.from_bytes(head[2:4], "big")))
for direction, kind in (("Sending", 0x01), ("Received", 0x04)):
    messages, current = [], []
    for d, k, status, length in packets:
        if (d, k) == (direction, kind):
            current.append((status, length))
            if status & 1:
                messages.append(current)
                current = []
    if max(map(len, messages), default=0) < 2:
        sys.exit(f"{direction}: no message of several packets")
    for m in messages:
        if any(s != 0 or n != 8192 for s, n in m[:-1]) or m[-1][1] > 8192:
            sys.exit(f"{direction}: packets {m}")
PY
}
check "tsql: packet framing in both directions, as FreeTDS traced it" tsql_framing
check "tsql: error from the fixture" \
  tsql_fails shop "$password" "SELECT name FROM dbo.locked" \
  "Msg 229 (severity 14, state 1) from tds-test Line 1:" \
  $'\t"The SELECT permission was denied on the object \'locked\', database \'shop\', schema \'dbo\'."'
tsql_use() {
  printf 'USE shop\ngo\n%s\ngo\n' "$items_statement" | tsql_run master "$password" &&
    same <(expected tsql shop "$items_statement") "$work/tsql.out"
}
check "tsql: USE switches the database" tsql_use
check "tsql: wrong password: login failed (18456)" \
  tsql_fails shop "not-$password" "SELECT 1" \
  "Msg 18456 (severity 14, state 1) from tds-test Line 1:" $'\t"Login failed for user \'tester\'."'
check "tsql: unknown database: login failed (4060)" \
  tsql_fails nosuch "$password" "SELECT 1" \
  "Msg 4060 (severity 11, state 1) from tds-test Line 1:" \
  $'\t"Cannot open database "nosuch" requested by the login. The login failed."'

# bsqldb: db-lib.
check "bsqldb: rows with non-ASCII text, a character outside the BMP and NULLs" bsqldb_rows shop "$items_statement"
check "bsqldb: statement of several packets" bsqldb_rows shop "$long_statement"
check "bsqldb: result of several packets" bsqldb_rows shop "$big_statement"
bsqldb_fails() {  # DATABASE PASSWORD MESSAGE-LINE: exits non-zero, stderr has the line
  ! bsqldb_run "$1" "$2" "SELECT 1" && grep -q -x -F -- "$3" "$work/bsqldb.err"
}
check "bsqldb: wrong password: login failed (18456)" \
  bsqldb_fails shop "x$password" $'\tLogin failed for user \'tester\'.'
check "bsqldb: unknown database: login failed (4060)" \
  bsqldb_fails nosuch "$password" $'\tCannot open database "nosuch" requested by the login. The login failed.'

# tedious.
if npm_install "$work/npm.log"; then
  check "tedious: rows with non-ASCII text, a character outside the BMP and NULLs" tedious_rows shop "$items_statement"
  check "tedious: statement of several packets" tedious_rows shop "$long_statement"
  check "tedious: result of several packets" tedious_rows shop "$big_statement"
  check "tedious: error from the fixture" tedious_fails "$password" shop "SELECT name FROM dbo.locked" 15000 \
    '{"code": "EREQUEST", "number": 229, "class": 14}'
  check "tedious: wrong password: login failed" tedious_fails "x$password" shop "SELECT 1" 15000 \
    "{\"code\": \"ELOGIN\", \"message\": \"Login failed for user 'tester'.\"}"
  check "tedious: unknown database: login failed" tedious_fails "$password" nosuch "SELECT 1" 15000 \
    '{"code": "ELOGIN", "message": "Cannot open database \"nosuch\" requested by the login. The login failed."}'
  check "tedious: cut connection: the request fails" tedious_fails "$password" shop "SELECT name FROM dbo.cut" 15000 \
    '{"code": ["ESOCKET", "ECLOSE"]}'
  check "tedious: stalled server: the request times out" tedious_fails "$password" shop "SELECT name FROM dbo.slow" 500 \
    '{"code": "ETIMEOUT"}'
else
  check "npm install of tedious" bash -c 'cat "$1"; false' _ "$work/npm.log"
fi

# The log: who logged in where with what, and never the password.
check "log: logins of each client with user, database and application" python3 - "$work/tds.log" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
logins = {(e["app"], e["user"], e["database"], e["ok"]) for e in events if e["event"] == "login"}
want = {("TSQL", "tester", "shop", True), ("TSQL", "tester", "master", True),
        ("TSQL", "tester", "nosuch", False), ("bsqldb", "tester", "shop", True),
        ("Tedious", "tester", "shop", True)}
missing = want - logins
if missing:
    sys.exit(f"missing logins: {missing}")
if not any(e["event"] == "statement" and e["database"] == "Cased" for e in events):
    sys.exit("no statement in Cased")
# The long statement did come in several packets from each client.
split = {e["app"] for e in events if e["event"] == "statement" and e["packets"] > 1}
if split != {"TSQL", "bsqldb", "Tedious"}:
    sys.exit(f"statements of several packets came from {split} only")
PY
check "log: no password" bash -c '! grep -q -F -e "$1" "$2"' _ "$password" "$work/tds.log"

finish
