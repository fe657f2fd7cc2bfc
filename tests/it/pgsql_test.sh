#!/usr/bin/env bash
# End-to-end runs of the program against a real PostgreSQL server.
#
#   pgsql_test.sh PATH-TO-corvane-ddl
#
# Uses the server on CDDL_PG_PORT (superuser postgres, password
# CDDL_PG_ADMIN_PASSWORD or adminpw) when set, else starts its own. Loads
# tests/it/pgsql/fixtures.sql, runs the program once per configuration in
# tests/it/pgsql/conf, and compares the result files with
# tests/it/pgsql/expected/<case>/ (the server's port written as @PORT@).
# CDDL_UPDATE_EXPECTED=1 writes the results as the new expected files.
set -uo pipefail

binary=$(readlink -f "${1:?usage: pgsql_test.sh PATH-TO-corvane-ddl}")
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/pgsql
source "$here/lib.sh"
postgres_up || exit 1
port=$CDDL_PG_PORT

admin() {
  PGPASSWORD=${CDDL_PG_ADMIN_PASSWORD:-adminpw} PGOPTIONS='-c client_min_messages=warning' \
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d postgres "$@"
}

dead_port=$((port + 1))
while port_open "$dead_port"; do dead_port=$((dead_port + 1)); done

admin -f "$cases/fixtures.sql" >/dev/null || { echo "FAIL: loading the fixtures"; exit 1; }

# The program runs through a link in its own directory: results land
# beside it.
prog=$work/prog
mkdir -p "$prog/conf"
ln -s "$binary" "$prog/corvane-ddl"
for ini in "$cases"/conf/*.ini; do
  sed -e "s/@PORT@/$port/g" -e "s/@DEADPORT@/$dead_port/g" "$ini" >"$prog/conf/$(basename "$ini")"
done

# run CASE [OPTION...]: runs the program on conf/CASE.ini, its log files in
# log/CASE; leaves rc, out, err.
run() {
  mkdir -p "$work/log/$1"
  (cd "$work" && "$prog/corvane-ddl" -c "$prog/conf/$1.ini" -log_dir "$work/log/$1" "${@:2}" \
     >"$work/$1.out" 2>"$work/$1.err")
  rc=$?
  out=$(cat "$work/$1.out")
  err=$(cat "$work/$1.err")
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
  check "$name: Corvane and Flink files only" \
    test -z "$(cd "$dir" 2>/dev/null && ls | grep -v -E '^(corvane|flink)-create\.(all|[0-9]+)\.sql$')"
  check "$name: log file in its log directory" \
    test -n "$(find "$work/log/$name" -type f -name 'corvane-ddl.*.log.INFO.*')"
  # A case without expected files fails: write them with CDDL_UPDATE_EXPECTED=1.
  check "$name: result files as expected" \
    matches_expected "$dir" "$cases/expected/$name" "$port"
}

# The results of main, compared and never rewritten: a failed run must not
# have touched them.
main_results_kept() {
  CDDL_UPDATE_EXPECTED='' matches_expected "$prog/out/main" "$cases/expected/main" "$port"
}

# fails CASE MESSAGE: the run stops with "panic: MESSAGE" and status 2,
# printing no progress line, and leaves the earlier results of main alone.
fails() {
  local name=$1 message=$2
  run "$name"
  check "$name: exit status 2" test "$rc" -eq 2
  check "$name: panic: $message" test "$(head -n 1 <<<"$err")" = "panic: $message"
  check "$name: no progress line" bash -c '! grep -q -e "^Successfully got" -e "^Writing" <<<"$1"' _ "$out"
  check "$name: earlier results left in place" main_results_kept
}

succeeds main
succeeds decimal_v3
succeeds odd_login
succeeds production

# Only the schemas a rule can select from are read: main's rules name
# theirs for shop, so the tables of its other schemas are not (partitions
# aside); a rule taking every schema of shop makes the read wide. Both write
# the same files.
sed -e 's|^output_dir = .*|output_dir = out/narrow|' "$prog/conf/main.ini" >"$prog/conf/narrow.ini"
sed -e 's|^output_dir = .*|output_dir = out/wide|' "$prog/conf/main.ini" >"$prog/conf/wide.ini"
printf '\n[table-rule.9]\ndatabase = ^shop$\nschema = .*\ntable = ^no table has this name$\n' \
  >>"$prog/conf/wide.ini"
run narrow -v 1 -alsologtostderr
check "narrow schemas: exit status 0" test "$rc" -eq 0
check "narrow schemas: logs the schemas it reads of those listed" \
  grep -q "database shop: 5 schemas listed; the rules can select tables in 2" "$work/narrow.err"
run wide -v 1 -alsologtostderr
check "wide schemas: exit status 0" test "$rc" -eq 0
check "wide schemas: lists no schemas" bash -c '! grep -q "database shop: " "$1"' _ "$work/wide.err"
check "narrow and wide schema reads write the same files" diff -r "$prog/out/narrow" "$prog/out/wide"

# A snapshot of main, and a run from it with a password the server would
# refuse: nothing connects, and the files are the live run's. Both runs keep
# the password, where they differ, out of the scripts.
sed -e 's|^output_dir = .*|output_dir = out/live|' "$prog/conf/main.ini" >"$prog/conf/live.ini"
sed -e 's|^output_dir = .*|output_dir = out/replay|' -e 's|^password = .*|password = wrong pw|' \
  "$prog/conf/main.ini" >"$prog/conf/replay.ini"
run live -secret_placeholder SRC_PW -dump_catalog "$work/main.snapshot"
check "snapshot run: exit status 0" test "$rc" -eq 0
run replay -secret_placeholder SRC_PW -from_catalog "$work/main.snapshot"
check "replay: exit status 0" test "$rc" -eq 0
check "replay: the files of the live run" diff -r "$prog/out/live" "$prog/out/replay"

# The mapping report beside unchanged scripts, with a note for every lossy
# rule of the mapping.
sed -e 's|^output_dir = .*|output_dir = out/report|' "$prog/conf/main.ini" >"$prog/conf/report.ini"
run report -mapping_report
check "report: exit status 0" test "$rc" -eq 0
check "report: the scripts of a run without it" \
  diff -r -x mapping-report.csv "$prog/out/main" "$prog/out/report"
check "report: key roles are the keys of the Corvane tables" key_roles_match "$prog/out/report"
mkdir -p "$work/report" && cp "$prog/out/report/mapping-report.csv" "$work/report/"
check "report: as expected" matches_expected "$work/report" "$cases/expected/report" "$port"
report_row() { grep -qF -- "$1" "$work/report/mapping-report.csv"; }
for row in \
  'c_numeric,numeric,"DECIMAL(27, 0)","DECIMAL(27, 0)",,"no precision at the source, fixed at DECIMAL(27, 0)"' \
  'c_numeric_30_29,"numeric(30,29)","DECIMAL(27, 26)","DECIMAL(27, 26)",,precision clamped from 30 to 27; scale cut from 29 to 26' \
  'c_bit12,bit(12),SMALLINT,SMALLINT,,' \
  'c_jsonb,jsonb,STRING,STRING,,type fell back to STRING' \
  "amount,\"numeric(10,2)\",\"DECIMAL(10, 2)\",\"DECIMAL(10, 2)\",,default 0 dropped" \
  'payload,jsonb,STRING,STRING,,type fell back to STRING; shard merged from 2 tables'; do
  check "report: a row holding $row" report_row "$row"
done

# Type rules: a numeric without precision kept as LARGEINT, a smallint made
# a BOOLEAN by its column's name, jsonb kept as JSON; lines and report
# notes as expected.
sed -e 's|^output_dir = .*|output_dir = out/type_rules|' "$prog/conf/main.ini" >"$prog/conf/type_rules.ini"
cat >>"$prog/conf/type_rules.ini" <<'CONF'

[type-rule.1]
source_type = ^numeric$
target_type = LARGEINT
flink_type = DECIMAL(38, 0)

[type-rule.2]
source_type = ^smallint$
column = ^c_smallint$
target_type = BOOLEAN
flink_type = BOOLEAN

[type-rule.3]
source_type = ^jsonb$
table = ^all_types$
target_type = JSON
CONF
run type_rules -mapping_report
check "type rules: exit status 0" test "$rc" -eq 0
check "type rules: result files as expected" \
  matches_expected "$prog/out/type_rules" "$cases/expected/type_rules" "$port"

# The preview, live and from the snapshot, writes nothing.
for case in live replay; do
  sed -e "s|^output_dir = .*|output_dir = out/list_$case|" "$prog/conf/main.ini" >"$prog/conf/list_$case.ini"
  if [ "$case" = live ]; then run "list_$case" -list; else
    run "list_$case" -list -from_catalog "$work/main.snapshot"
  fi
  check "list $case: exit status 0" test "$rc" -eq 0
  check "list $case: no output directory" test ! -e "$prog/out/list_$case"
  check "list $case: as expected" list_matches "$work/list_$case.out" "$cases/expected/list" "$port"
done

# Production's catalog: the unlogged tables are warned of, the snapshot
# replays it, the report and the preview say what became of each table.
check "production: warns of the unlogged table" \
  grep -rq "shop.prod.scratch: unlogged: no Flink job" "$work/log/production"
check "production: warns of the unlogged partition" \
  grep -rq "shop.prod.logs: unlogged partition shop.prod.logs_2024 left out of the Flink job" \
  "$work/log/production"
for case in production_live production_replay production_list production_list_replay; do
  sed -e "s|^output_dir = .*|output_dir = out/$case|" "$prog/conf/production.ini" >"$prog/conf/$case.ini"
done
run production_live -mapping_report -dump_catalog "$work/production.snapshot"
check "production snapshot: exit status 0" test "$rc" -eq 0
run production_replay -mapping_report -from_catalog "$work/production.snapshot"
check "production replay: exit status 0" test "$rc" -eq 0
check "production replay: the files of the live run" \
  diff -r "$prog/out/production_live" "$prog/out/production_replay"
check "production report: the scripts of a run without it" \
  diff -r -x mapping-report.csv "$prog/out/production" "$prog/out/production_live"
check "production report: key roles are the keys of the Corvane tables" \
  key_roles_match "$prog/out/production_live"
mkdir -p "$work/production_report" && cp "$prog/out/production_live/mapping-report.csv" "$work/production_report/"
check "production report: as expected" \
  matches_expected "$work/production_report" "$cases/expected/production_report" "$port"
run production_list -list
check "production list: exit status 0" test "$rc" -eq 0
mkdir -p "$work/production_list" && cp "$work/production_list.out" "$work/production_list/list.tsv"
check "production list: as expected" \
  matches_expected "$work/production_list" "$cases/expected/production_list" "$port"
run production_list_replay -list -from_catalog "$work/production.snapshot"
check "production list replay: the live preview" diff "$work/production_list.out" "$work/production_list_replay.out"

tables_message="Failed to get rows from information_schema.tables."
fails no_database_match "$tables_message"
fails no_table_match "$tables_message"
fails never_listed "$tables_message"
fails no_columns "Failed to get rows from information_schema.columns."
fails no_databases "Failed to get databases from pgsql."
fails databases_denied "Failed to get databases from pgsql."
check "databases_denied: the failed statement is reported" \
  grep -q -F "[error] ERROR: permission denied for view pg_database (SQLSTATE 42501)" "$work/databases_denied.out"

# Flink CDC pipelines: one per rule beside the scripts a run without the
# option writes, read back by an independent YAML parser and checked
# against the catalog of the database, the rules and the Flink jobs.
run pipeline -flink_pipeline
check "pipeline: exit status 0" test "$rc" -eq 0
[ "$rc" -eq 0 ] || { echo "$err" | head -n 5; }
sed -e 's|^output_dir = .*|output_dir = out/pipeline_scripts|' "$prog/conf/pipeline.ini" \
  >"$prog/conf/pipeline_scripts.ini"
run pipeline_scripts
check "pipeline: the scripts of a run without it" \
  diff -r -x 'flink-pipeline.*' "$prog/out/pipeline_scripts" "$prog/out/pipeline"
check "pipeline: owner-only files" \
  test -z "$(find "$prog/out/pipeline" -name 'flink-pipeline.*' ! -perm 600)"
catalog=$work/pipeline_catalog.json
{
  echo '['
  for database in shop crm; do
    # What the login does not read (system schemas, tables it has no right
    # on) stays in the catalog under another type: no pattern may take it.
    # Each table also names the table it is a partition of, and whether it
    # is partitioned and whether unlogged.
    admin -d "$database" -At -c "SELECT string_agg(json_build_array(table_catalog, table_schema,
      table_name, CASE WHEN table_schema IN ('information_schema', 'pg_catalog')
                         OR NOT has_table_privilege('tester',
                              format('%I.%I', table_schema, table_name),
                              'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER')
                       THEN 'unread ' || table_type ELSE table_type END,
      (SELECT json_build_array(pn.nspname, pc.relname) FROM pg_inherits i
         JOIN pg_class pc ON pc.oid = i.inhparent JOIN pg_namespace pn ON pn.oid = pc.relnamespace
        WHERE i.inhrelid = c.oid AND c.relispartition),
      c.relkind = 'p', c.relpersistence = 'u')::text, ',')
      FROM information_schema.tables t
      JOIN pg_namespace n ON n.nspname = t.table_schema
      JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = t.table_name"
    [ "$database" = crm ] || echo ','
  done
  echo ']'
} >"$catalog"
check "pipeline: read back, they match the catalog, the rules and the Flink jobs" \
  check_pipelines "$prog/out/pipeline" "$prog/conf/pipeline.ini" "$catalog"
mkdir -p "$work/pipelines" && cp "$prog/out/pipeline/"flink-pipeline.* "$work/pipelines/"
check "pipeline: as expected" matches_expected "$work/pipelines" "$cases/expected/pipeline" "$port"

# What no pipeline can read or route stops the run before anything is
# written: a Corvane name with a dot, a database name the source refuses.
run main -flink_pipeline
check "pipeline of a dotted name: exit status 2" test "$rc" -eq 2
check "pipeline of a dotted name: names the table" test "$(head -n 1 <<<"$err")" = \
  'panic: -flink_pipeline: [table-rule.1] writes the Corvane table "shop"."public__dot.ted", whose name holds a dot: a pipeline route splits its sink table at every dot, so none can name it'
check "pipeline of a dotted name: earlier results left in place" main_results_kept
run odd_login -flink_pipeline
check "pipeline of database \"odd login\": exit status 2" test "$rc" -eq 2
check "pipeline of database \"odd login\": names it" grep -q -F \
  'panic: -flink_pipeline: [table-rule.1] reads the database "odd login", a name the postgres pipeline source refuses' \
  <<<"$err"

fails wrong_password "connection to server at \"127.0.0.1\", port $port failed: FATAL:  password authentication failed for user \"tester\""
check "wrong_password: the password is never shown" \
  bash -c '! grep -q -e "wrong pw" "$1" "$2"' _ "$work/wrong_password.out" "$work/wrong_password.err"
check "wrong_password: the connect failure is reported" \
  grep -q -F "failed to initialize database, got error connection to server" "$work/wrong_password.out"

fails unreachable "connection to server at \"127.0.0.1\", port $dead_port failed: Connection refused"
check "unreachable: libpq's hint follows" \
  grep -q -F "Is the server running on that host and accepting TCP/IP connections?" "$work/unreachable.err"

sed -e "s/^host = .*/host = $unresolvable/" "$prog/conf/main.ini" >"$prog/conf/unresolvable.ini"
fails unresolvable "connection to server at \"$unresolvable\", port $port failed: could not translate host name \"$unresolvable\" to address: Name or service not known"

finish
