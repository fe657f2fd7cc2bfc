#!/usr/bin/env bash
# End-to-end runs of the program against the TDS test server, which answers
# as a SQL Server instance from tests/it/sqlserver/fixture.json.
#
#   sqlserver_test.sh PATH-TO-corvane-ddl
#
# Runs the program once per configuration in tests/it/sqlserver/conf and
# compares the result files with tests/it/sqlserver/expected/<case>/.
# CDDL_UPDATE_EXPECTED=1 writes the results as the new expected files.
set -uo pipefail

binary=$(readlink -f "${1:?usage: sqlserver_test.sh PATH-TO-corvane-ddl}")
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/sqlserver
source "$here/lib.sh"

tds_up "$cases/fixture.json" 14340 || { echo "FAIL: starting the TDS test server"; exit 1; }
port=$tds_port
password="Pw'odd=chars&%# x"

prog=$work/prog
mkdir -p "$prog/conf"
ln -s "$binary" "$prog/corvane-ddl"
for ini in "$cases"/conf/*.ini; do
  sed -e "s/@PORT@/$port/g" "$ini" >"$prog/conf/$(basename "$ini")"
done

# run CASE [OPTION...]: runs the program on conf/CASE.ini; leaves rc, out,
# err, millis.
run() {
  local start name=$1
  start=$(clock_ms)
  shift
  (cd "$work" && timeout 120 "$prog/corvane-ddl" -c "$prog/conf/$name.ini" -log_dir "$work" "$@" \
     >"$work/$name.out" 2>"$work/$name.err")
  rc=$?
  millis=$(($(clock_ms) - start))
  out=$(cat "$work/$name.out")
  err=$(cat "$work/$name.err")
}

succeeds() {
  local name=$1 dir=$prog/out/$1
  run "$name"
  check "$name: exit status 0" test "$rc" -eq 0
  [ "$rc" -eq 0 ] || { echo "$err" | head -n 5; }
  local expected_out
  expected_out=$(printf '%s\n' \
    "Successfully got tables from the source database. Converting them to Corvane DDL..." \
    "Writing corvane ddl reults..." "Done writing to: $dir" \
    "Writing corvane ddl reults..." "Done writing to: $dir")
  check "$name: progress lines" test "$(without_slow_reports <<<"$out")" = "$expected_out"
  check "$name: result files as expected" matches_expected "$dir" "$cases/expected/$name" "$port"
}

# fails CASE MESSAGE: the run stops with "panic: MESSAGE" and status 2,
# printing no progress line, and leaves the earlier results of main alone.
fails() {
  local name=$1 message=$2
  run "$name"
  check "$name: exit status 2" test "$rc" -eq 2
  check "$name: panic: $message" test "$(head -n 1 <<<"$err")" = "panic: $message"
  check "$name: no progress line" bash -c '! grep -q -e "^Successfully got" -e "^Writing" <<<"$1"' _ "$out"
  check "$name: earlier results left in place" \
    matches_expected "$prog/out/main" "$cases/expected/main" "$port"
}

succeeds main
cp -r "$prog/out/main" "$work/first"
succeeds main
check "main: a second run writes the same bytes" diff -r "$work/first" "$prog/out/main"
succeeds decimal_v3

# The mapping report's key roles are the keys the Corvane tables have.
sed -e 's|^output_dir = .*|output_dir = out/report|' "$prog/conf/main.ini" >"$prog/conf/report.ini"
run report -mapping_report
check "report: exit status 0" test "$rc" -eq 0
check "report: key roles are the keys of the Corvane tables" key_roles_match "$prog/out/report"
# Every rule on shop names its schemas: its catalog views are read for
# those schemas alone, the server's other schemas never.
check "shop: only the schemas the rules name are read" python3 - "$work/tds.log" <<'PY'
import json, sys
reads = [e["text"] for e in map(json.loads, open(sys.argv[1]))
         if e.get("event") == "statement" and e.get("database") == "shop"
         and "INFORMATION_SCHEMA.SCHEMATA" not in e["text"]]
whole = [t for t in reads if " TABLE_SCHEMA in (" not in t]
if not reads or whole:
    sys.exit(f"read whole: {whole}")
PY

# A snapshot of the main run, and a run from it that connects to nothing.
run main -dump_catalog "$work/main.snapshot"
check "snapshot: written, readable by its owner only" test "$(stat -c %a "$work/main.snapshot")" = 600
check "snapshot: no password in it" bash -c '! grep -q -F -e "$1" "$2"' _ "$password" "$work/main.snapshot"
logins=$(grep -c '"event": "login"' "$work/tds.log")
run replay -from_catalog "$work/main.snapshot"
check "replay: exit status 0" test "$rc" -eq 0
check "replay: no login to the server" test "$logins" -gt 0 -a "$(grep -c '"event": "login"' "$work/tds.log")" = "$logins"
check "replay: the files of the live run" diff -r "$prog/out/main" "$prog/out/replay"
printf '{"format": "corvane-ddl catalog snapshot", "version": 1, "source": "sqlserver", "tab' \
  >"$work/cut.snapshot"
run replay -from_catalog "$work/cut.snapshot"
check "replay of a cut snapshot: refused, status 2" test "$rc" -eq 2
check "replay of a cut snapshot: the message names the file" grep -q -F \
  "panic: catalog snapshot $work/cut.snapshot: not a whole JSON document (cut short or damaged)" \
  "$work/replay.err"

# The password left as ${SRC_PW}: filled in (as it stands between the
# single quotes of the scripts), the files are those of the main run.
run placeholder -secret_placeholder SRC_PW
check "placeholder: exit status 0" test "$rc" -eq 0
check "placeholder: no file holds the password" \
  bash -c '! grep -r -q -F -e "$1" "$2"' _ "$password" "$prog/out/placeholder"
check "placeholder: the Flink files name \${SRC_PW}" grep -q -F "'password' = '\${SRC_PW}'" \
  "$prog/out/placeholder/flink-create.all.sql"
filled() {
  local f
  for f in "$prog/out/placeholder"/*; do
    SRC_PW=${password//\'/\'\'} envsubst '${SRC_PW}' <"$f" | cmp -s - "$prog/out/main/$(basename "$f")" ||
      { echo "differs: $(basename "$f")"; return 1; }
  done
}
check "placeholder: filled in, the files of the main run" filled

check "the case-sensitive database was read through upper-case view names" python3 - "$work/tds.log" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
texts = [e["text"] for e in events if e["event"] == "statement" and e["database"] == "Sales_CS"]
if not texts or any("INFORMATION_SCHEMA." not in t for t in texts):
    sys.exit(f"statements in Sales_CS: {texts}")
PY
check "databases named by no rule are never opened" python3 - "$work/tds.log" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
opened = {e["database"] for e in events if e["event"] == "login"}
if opened & {"crm", "tempdb", "msdb"}:
    sys.exit(f"opened {opened}")
PY

fails wrong_password "127.0.0.1:$port: Login failed for user 'tester'. (error 18456)"
fails unknown_db "127.0.0.1:$port: Cannot open database \"gone\" requested by the login. The login failed. (error 4060)"
fails error "Failed to get rows from INFORMATION_SCHEMA.COLUMNS: 127.0.0.1:$port: The SELECT permission was denied on the object 'COLUMNS', database 'broken_error', schema 'INFORMATION_SCHEMA'. (error 229)"
fails nomatch "No matching table columns found."
sed -e "s/^host = .*/host = $unresolvable/" "$prog/conf/main.ini" >"$prog/conf/unresolvable.ini"
fails unresolvable "$unresolvable:$port: Unknown host machine name ($unresolvable)"
previews main nomatch "$port" "No matching table columns found."
fails cut "Failed to get rows from INFORMATION_SCHEMA.COLUMNS: 127.0.0.1:$port: Unexpected EOF from the server"
fails stall "Failed to get rows from INFORMATION_SCHEMA.KEY_COLUMN_USAGE: 127.0.0.1:$port: Adaptive Server connection timed out"
check "stall: waits out the time-out, then gives up" waited_out "$millis" 2

check "the password is in no output, report or log file" bash -c \
  '! grep -r -q -F -e "$1" "$2"/*.out "$2"/*.err "$2"/corvane-ddl.* "$2"/tds.log' _ "$password" "$work"

finish
