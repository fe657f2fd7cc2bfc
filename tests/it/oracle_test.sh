#!/usr/bin/env bash
# End-to-end runs of the program with a stand-in for the Oracle client
# library (tests/oci/libclntsh_stub.cpp, built beside the program as
# oci/full/libclntsh.so.19.1), found through LD_LIBRARY_PATH as a user's
# Instant Client is. It answers from tests/it/oracle/fixture.json.
#
#   oracle_test.sh PATH-TO-corvane-ddl
#
# CDDL_UPDATE_EXPECTED=1 writes the results as the new expected files.
set -uo pipefail

binary=$(readlink -f "${1:?usage: oracle_test.sh PATH-TO-corvane-ddl}")
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/oracle
source "$here/lib.sh"

stubs=$(dirname "$binary")/oci
port=1521
password="Ora'pw#1 x"

# The fixture, with a service of 1001 tables added: more names than one IN
# list may hold.
export CDDL_OCI_FIXTURE=$work/fixture.json CDDL_OCI_LOG=$work/oci.log
python3 - "$cases/fixture.json" "$CDDL_OCI_FIXTURE" <<'PY'
import json, sys
fixture = json.load(open(sys.argv[1], encoding="utf-8"))
same = [s for s in fixture["statements"] if s["service"] == "ORCL19"]
def like(sql_start, service="ORCLBIG", **changes):
    for s in same:
        if s["sql"].startswith(sql_start):
            return dict(s, service=service, **changes)
big = [like("select BANNER"), like("select sys_context"),
       like("select NAME, CDB", rows=[["ORCLBIG", "NO"]])]
names = [f"T{i:04d}" for i in range(1001)]
tables = like("select a.owner as table_schema, a.table_name, a.avg_row_len",
              rows=[["APP_USER", n, "0", None] for n in names])
# The rule names its owner: the owners are listed and the tables statement
# reads that owner's alone.
big.append(like("select username from all_users", rows=[["APP_USER"]]))
big.append(dict(tables, sql=tables["sql"] + " and a.owner in (:1)"))
def query(template, part):
    head = next(s for s in same if s["sql"].startswith(template))
    sql = head["sql"][:head["sql"].index(" in (") + 4]
    sql += "(" + ", ".join(f":{i + 1}" for i in range(len(part))) + ")"
    rest = head["sql"][head["sql"].index(")", head["sql"].index(" in (")) + 1:]
    return dict(head, service="ORCLBIG", sql=sql + rest, binds=part)
for part in (names[:1000], names[1000:]):
    big.append(dict(query("select a.owner as table_schema, a.table_name, c.created", part),
                    rows=[["APP_USER", t, "2020-01-01 00:00:00"] for t in part]))
    big.append(dict(query("select owner as table_schema, column_name", part),
                    rows=[["APP_USER", "ID", t, "N", "NUMBER", 22, 9, 0] for t in part]))
    big.append(dict(query("select a.owner as table_schema, b.constraint_type", part), rows=[]))
fixture["statements"] += big
fixture["services"].append("ORCLBIG")
json.dump(fixture, open(sys.argv[2], "w", encoding="utf-8"))
PY

prog=$work/prog
mkdir -p "$prog/conf"
ln -s "$binary" "$prog/corvane-ddl"
for ini in "$cases"/conf/*.ini; do
  sed -e "s/@PORT@/$port/g" "$ini" >"$prog/conf/$(basename "$ini")"
done

# run CASE [LIBRARY-DIR] [OPTION...]: runs the program on conf/CASE.ini
# with the stub of LIBRARY-DIR (full, the default; nofetch; "none" for no
# Oracle client at all).
run() {
  local name=$1 library=full
  shift
  case ${1:-} in full | nofetch | none) library=$1; shift ;; esac
  : >"$CDDL_OCI_LOG"
  (cd "$work" && LD_LIBRARY_PATH=$([ "$library" = none ] || echo "$stubs/$library") \
     timeout 120 "$prog/corvane-ddl" -c "$prog/conf/$name.ini" -log_dir "$work" "$@" \
     >"$work/$name.out" 2>"$work/$name.err")
  rc=$?
  out=$(cat "$work/$name.out")
  err=$(cat "$work/$name.err")
}

succeeds() {
  local name=$1 dir=$prog/out/$1
  run "$name"
  check "$name: exit status 0" test "$rc" -eq 0
  [ "$rc" -eq 0 ] || { echo "$err" | head -n 5; }
  # The Oracle client is not the access layer: no statement reports.
  check "$name: progress lines only" bash -c '! grep -v -e "^Successfully got" -e "^Writing" -e "^Done writing" <<<"$1"' _ "$out"
  check "$name: result files as expected" matches_expected "$dir" "$cases/expected/$name" "$port"
}

fails() {
  local name=$1 message=$2
  run "$name" "${3:-full}"
  check "$name: exit status 2" test "$rc" -eq 2
  check "$name: panic: $message" test "$(head -n 1 <<<"$err")" = "panic: $message"
  check "$name: earlier results left in place" \
    matches_expected "$prog/out/main" "$cases/expected/main" "$port"
}

calls() {  # calls FUNCTION: the log's entries of one OCI function, one a line
  python3 -c 'import json,sys
for line in open(sys.argv[1]):
    e = json.loads(line)
    if e["call"] == sys.argv[2]: print(json.dumps(e))' "$CDDL_OCI_LOG" "$1"
}

succeeds main
check "main: AL32UTF8 for both character sets, threaded" \
  bash -c 'grep -q "\"charset\":873,\"mode\":1,\"ncharset\":873\|\"call\":\"OCIEnvNlsCreate\",\"charset\":873,\"mode\":1,\"ncharset\":873" "$1"' _ "$CDDL_OCI_LOG"
check "main: a full connect descriptor, and the table picked twice read once" python3 - "$CDDL_OCI_LOG" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
attach = [e["dblink"] for e in events if e["call"] == "OCIServerAttach"]
want = "(DESCRIPTION=(CONNECT_TIMEOUT=300)(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=ORCL19)))"
if set(attach) != {want}:
    sys.exit(f"attached with {attach}")
columns = [e for e in events if e["call"] == "OCIStmtExecute" and "from all_tab_columns" in e["sql"]]
named = [name for e in columns for name in e["binds"]]
if sorted(named) != sorted(set(named)) or "ORDERS" not in named:
    sys.exit(f"columns asked for {named}")
if any("OCISessionBegin" == e["call"] and "password" in e for e in events):
    sys.exit("the password reached the client log")
PY
succeeds decimal_v3

# The mapping report's key roles are the keys the Corvane tables have.
sed -e 's|^output_dir = .*|output_dir = out/report|' "$prog/conf/main.ini" >"$prog/conf/report.ini"
run report full -mapping_report
check "report: exit status 0" test "$rc" -eq 0
check "report: key roles are the keys of the Corvane tables" key_roles_match "$prog/out/report"

# Snapshots of live runs, and runs from them without any Oracle client: the
# version and container facts travel in the snapshot.
for name in main cdb v11; do
  run "$name" full -dump_catalog "$work/$name.snapshot"
  sed -e "s#output_dir = out/$name#output_dir = out/replay_$name#" "$prog/conf/$name.ini" \
    >"$prog/conf/replay_$name.ini"
  run "replay_$name" none -from_catalog "$work/$name.snapshot"
  check "replay of $name: exit status 0, no client library needed" test "$rc" -eq 0
  check "replay of $name: the files of the live run" diff -r "$prog/out/$name" "$prog/out/replay_$name"
done
succeeds cdb
succeeds v11
succeeds big
check "big: the 1001 names went in lists of 1000 and 1" python3 - "$CDDL_OCI_LOG" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
sizes = sorted(len(e["binds"]) for e in events
               if e["call"] == "OCIStmtExecute" and "from all_tab_columns" in e["sql"])
if sizes != [1, 1000]:
    sys.exit(f"lists of {sizes}")
PY
check "big: the tables of the owner the rule names alone" python3 - "$CDDL_OCI_LOG" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
reads = [e["binds"] for e in events
         if e["call"] == "OCIStmtExecute" and e["sql"].endswith(" and a.owner in (:1)")]
if ["APP_USER"] not in reads:
    sys.exit(f"tables read with {reads}")
PY

fails schema_mismatch "Username is different with the schema_name."
fails wrong_password "127.0.0.1:1521/ORCL19: ORA-01017: invalid username/password; logon denied"
fails unknown_service "127.0.0.1:1521/NOSUCH: ORA-12514: TNS:listener does not currently know of service requested in connect descriptor"
fails hostile_service "oracle service \"X)(HOST=elsewhere\" is not a plain service name"
fails failing_statement "127.0.0.1:1521/ORCLBAD: ORA-00942: table or view does not exist"
fails nomatch "No matching table columns found."
sed -e "s/^host = .*/host = $unresolvable/" "$prog/conf/main.ini" >"$prog/conf/unresolvable.ini"
fails unresolvable "$unresolvable:1521/ORCL19: ORA-12545: Connect failed because target host or object does not exist"
previews main nomatch "$port" "No matching table columns found."
fails main "Oracle client library not found (tried libclntsh.so, libclntsh.so.23.1, libclntsh.so.21.1, libclntsh.so.19.1, libclntsh.so.18.1, libclntsh.so.12.1, libclntsh.so.11.1: libclntsh.so.11.1: cannot open shared object file: No such file or directory); the oracle source needs Oracle Instant Client 19 or later (and libaio1) on the library path" none
fails main "libclntsh.so.19.1 has no symbol OCIStmtFetch2" nofetch

check "the password is in no output, report or log file" bash -c \
  '! grep -r -q -F -e "$1" "$2"/*.out "$2"/*.err "$2"/corvane-ddl.* "$2"/oci.log' _ "$password" "$work"

finish
