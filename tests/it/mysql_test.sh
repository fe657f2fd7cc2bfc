#!/usr/bin/env bash
# End-to-end runs of the MySQL and TiDB sources against a real MariaDB:
# the fixture catalog (tests/it/mysql/schema.sql) through each fixture
# configuration, every result file compared with tests/it/mysql/expected/,
# two runs byte-identical, and the failures that must leave earlier results
# alone.
#
#   mysql_test.sh CORVANE_DDL_BINARY
#
# Uses the server on $CDDL_MARIADB_PORT when set, else starts its own.
# CDDL_UPDATE_EXPECTED=1 rewrites the expected files from this run instead
# of comparing.
set -uo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/mysql
source "$here/lib.sh"
mariadb_up || exit 1

password='My-Pw-3f8a"\x'
sql <"$fixtures/schema.sql" || { echo "FAIL: loading the fixture schema"; exit 1; }
sql <<SQL || { echo "FAIL: creating the login"; exit 1; }
DROP USER IF EXISTS 'cddl_my'@'%';
CREATE USER 'cddl_my'@'%' IDENTIFIED BY 'My-Pw-3f8a"\\\\x';
GRANT SELECT ON *.* TO 'cddl_my'@'%';
SQL

# configure NAME CONF [PORT] [PASSWORD]: a program directory for the case,
# with the fixture configuration filled in.
configure() {
  local dir port=${3:-$CDDL_MARIADB_PORT} pw=${4:-$password}
  dir=$(program_dir "$1")
  # The INI value is the rest of the line, taken as it stands.
  PORT=$port PW=$pw awk '{
    line = $0
    out = ""
    while ((i = index(line, "@PASSWORD@")) > 0) {
      out = out substr(line, 1, i - 1) ENVIRON["PW"]
      line = substr(line, i + 10)
    }
    line = out line
    gsub(/@PORT@/, ENVIRON["PORT"], line)
    print line
  }' "$fixtures/$2.conf" >"$dir/conf/run.conf"
  echo "$dir"
}

first_stderr_line_is() { [ "$(head -n 1 "$1/stderr")" = "$2" ]; }

# --- Successful runs -------------------------------------------------------

for case in mysql decimal_v2 tidb_pd; do
  dir=$(configure "$case" "$case")
  run "$dir"
  check "$case: exits 0" status_is "$dir" 0
  check "$case: nothing on standard error" test ! -s "$dir/stderr"
  check "$case: result files as expected" \
    matches_expected "$dir/result" "$fixtures/expected/$case" "$CDDL_MARIADB_PORT"
  # A second run over the same catalog writes the same bytes.
  cp -r "$dir/result" "$dir/first"
  run "$dir"
  check "$case: second run byte-identical" diff -r "$dir/first" "$dir/result"
done

dir=$work/tidb_pd
check "tidb: Flink sources use the tidb-cdc connector" \
  grep -q "'connector' = 'tidb-cdc'" "$dir/result/flink-create.all.sql"
check "tidb: the rule's PD address is used" \
  grep -q "'pd-addresses' = 'pd0:2379,pd1:2379'" "$dir/result/flink-create.all.sql"
check "tidb: no host, port or login in the tidb-cdc source" \
  bash -c "! grep -Eq \"'(hostname|port|username|password)' =\" '$dir/result/flink-create.all.sql'"

# The same catalog through the mysql kind gives the same Corvane tables.
as_mysql=$(configure tidb_as_mysql tidb_pd)
sed -i 's/^type = tidb$/type = mysql/' "$as_mysql/conf/run.conf"
run "$as_mysql"
check "tidb and mysql kinds give the same Corvane tables" \
  diff "$dir/result/corvane-create.all.sql" "$as_mysql/result/corvane-create.all.sql"

# --- Reading only the databases the rules name ---------------------------------

# The same rules with one more that names every database but no table: the
# catalog is read whole, and the files are those of the narrow read.
wide=$(configure wide mysql)
printf '\n[table-rule.99]\ndatabase = .*\ntable = ^no table has this name$\n' >>"$wide/conf/run.conf"
run "$wide" -v 1 -alsologtostderr
check "wide read: exits 0" status_is "$wide" 0
check "narrow and wide reads write the same files" diff -r "$work/mysql/result" "$wide/result"
narrow=$(configure narrow mysql)
run "$narrow" -v 1 -alsologtostderr
check "narrow read: logs how many databases it reads of those listed" \
  reads_databases "$narrow/stderr" 5
check "wide read: reads every database listed" reads_databases "$wide/stderr" all

# A snapshot of a narrow read serves the same rules; rules that select a
# database it listed but did not read are refused before anything is written.
dir=$(configure narrow_snapshot mysql)
run "$dir" -dump_catalog "$dir/catalog.json"
check "narrow snapshot: exits 0" status_is "$dir" 0
check "narrow snapshot: lists what it did not read" \
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))["databases"]; sys.exit(not ("mysql" in d["listed"] and "mysql" not in d["read"] and "cddl_my_types" in d["read"]))' "$dir/catalog.json"
replay=$(configure narrow_replay mysql)
run "$replay" -from_catalog "$dir/catalog.json"
check "narrow snapshot replay: the live run's files" diff -r "$dir/result" "$replay/result"
printf '\n[table-rule.6]\ndatabase = ^mysql$\ntable = ^db$\n' >>"$replay/conf/run.conf"
leave_earlier_result "$replay"
rm -f "$replay/result/"corvane-* "$replay/result/"flink-*
run "$replay" -from_catalog "$dir/catalog.json"
check "snapshot missing a selected database: exits 2" status_is "$replay" 2
check "snapshot missing a selected database: names it and the way out" first_stderr_line_is "$replay" \
  "panic: catalog snapshot $dir/catalog.json: the rules select tables in database \"mysql\", which the server listed but the snapshot did not read: take a new snapshot (-dump_catalog) with these rules"
check "snapshot missing a selected database: earlier results untouched" only_earlier_result "$replay"

# --- Snapshots and the mapping report ------------------------------------------

# A snapshot of a live run, and a run from it with a password the server
# would refuse: nothing connects, and the files are the live run's. Both
# runs keep the password, where they differ, out of the scripts.
for case in mysql tidb_pd; do
  live=$(configure "${case}_live" "$case")
  run "$live" -secret_placeholder SRC_PW -dump_catalog "$live/catalog.json"
  check "$case: the snapshot run exits 0" status_is "$live" 0
  replay=$(configure "${case}_replay" "$case" "$CDDL_MARIADB_PORT" not-the-password)
  run "$replay" -secret_placeholder SRC_PW -from_catalog "$live/catalog.json"
  check "$case: the replay exits 0" status_is "$replay" 0
  check "$case: the replay writes the live run's files" diff -r "$live/result" "$replay/result"
done

# A snapshot an earlier build wrote (format version 1, of the fixture
# schema; the server's list of databases trimmed to a fresh one's): every
# later build reads it, connecting to nothing (port 1), and writes the
# files it did.
dir=$(configure earlier_snapshot mysql 1)
run "$dir" -from_catalog "$fixtures/snapshot-v1.json"
check "earlier build's snapshot: exits 0" status_is "$dir" 0
check "earlier build's snapshot: the files it wrote" \
  matches_expected "$dir/result" "$fixtures/expected/snapshot_v1" 1

# Left as ${SRC_PW}, the password is in no file; filled in as it stands
# between each script's quotes, the files are those of a run without the
# option.
fill_in() {
  local f value
  for f in "$1"/*; do
    case $(basename "$f") in
      corvane-external-*) value=$(sed -e 's/[\\"]/\\&/g' <<<"$password") ;;
      *) value=${password//\'/\'\'} ;;
    esac
    SRC_PW=$value envsubst '${SRC_PW}' <"$f" | cmp -s - "$2/$(basename "$f")" ||
      { echo "differs once filled in: $f"; return 1; }
  done
}
live=$work/mysql_live
check "placeholder: no file holds the password" bash -c '! grep -rqF -- "$1" "$2"' _ "$password" "$live/result"
check "placeholder: filled in, the files of a run without it" fill_in "$live/result" "$work/mysql/result"

# The report beside unchanged scripts, with a note for every lossy rule of
# the mapping.
dir=$(configure report mysql)
run "$dir" -mapping_report
check "report: exits 0" status_is "$dir" 0
check "report: the scripts of a run without it" \
  diff -r -x mapping-report.csv "$work/mysql/result" "$dir/result"
check "report: key roles are the keys of the Corvane tables" key_roles_match "$dir/result"
mkdir -p "$dir/report" && cp "$dir/result/mapping-report.csv" "$dir/report/"
check "report: as expected" matches_expected "$dir/report" "$fixtures/expected/report" "$CDDL_MARIADB_PORT"
report_row() { grep -qF -- "$1" "$dir/report/mapping-report.csv"; }
for row in \
  'cddl_my_types.all_types,c_tinyint_u,tinyint(3) unsigned,SMALLINT(3),SMALLINT,,unsigned widened to SMALLINT(3)' \
  'c_decimal_65_0,"decimal(65,0)",STRING,STRING,,type fell back to STRING' \
  'c_geometry,geometry,STRING,STRING,,type fell back to STRING' \
  'd_zero_date,date,DATE,DATE,,default 0000-00-00 dropped; NULL clause changed from NOT NULL to NULL' \
  "d_bit,bit(3),TINYINT,BINARY,,\"default rewritten from b'101' to \"\"5\"\"\"" \
  'shard merged from 2 tables' \
  ',id,int(11),INT(11),INT,PRIMARY KEY,'; do
  check "report: a row holding $row" report_row "$row"
done


# --- Type rules and the preview ------------------------------------------------

# Rules a person sets: a decimal kept as LARGEINT, a tinyint(1) made a
# BOOLEAN by its column's name, JSON (which MariaDB lists as longtext) kept
# as JSON; the lines and the
# report's notes as expected, the rule that matches nothing logged.
dir=$(configure type_rules mysql)
cat >>"$dir/conf/run.conf" <<'CONF'

[type-rule.1]
source_type = ^decimal\(65,0\)$
target_type = LARGEINT
flink_type = DECIMAL(38, 0)

[type-rule.2]
source_type = ^tinyint\(1\)$
column = ^c_bool$
target_type = BOOLEAN
flink_type = BOOLEAN

[type-rule.3]
source_type = ^(json|longtext)$
column = ^c_json$
target_type = JSON

[type-rule.4]
source_type = ^no such type$
target_type = STRING
CONF
run "$dir" -mapping_report -alsologtostderr
check "type rules: exits 0" status_is "$dir" 0
check "type rules: result files as expected" \
  matches_expected "$dir/result" "$fixtures/expected/type_rules" "$CDDL_MARIADB_PORT"
check "type rules: the rule that matched nothing is named" \
  grep -q 'type rule \[type-rule.4\] (source_type "^no such type$") matched no column' "$dir/stderr"
check "type rules: other scripts as without them" \
  diff "$work/mysql/result/corvane-create.2.sql" "$dir/result/corvane-create.2.sql"

# A rule that gives a key column a type no key can have stops the run.
dir=$(configure type_rule_key mysql)
printf '\n[type-rule.1]\nsource_type = ^int\ntable = ^k_composite$\ntarget_type = STRING\n' \
  >>"$dir/conf/run.conf"
leave_earlier_result "$dir"
run "$dir"
check "type rule on a key: exits 2" status_is "$dir" 2
check "type rule on a key: names the rule, the table and the column" grep -q \
  'panic: \[type-rule.1\] gives column `a` of table `cddl_my_types`.`k_composite` the type STRING' \
  "$dir/stderr"
check "type rule on a key: earlier results untouched" only_earlier_result "$dir"

# The preview: what the rules select and how each table is built, live and
# from a snapshot, with the output directory untouched; a rule that selects
# nothing and a table two rules match are said.
for case in live replay; do
  dir=$(configure "list_$case" mysql)
  printf '\n[table-rule.6]\ndatabase = ^cddl_my_shard$\ntable = ^customers$\n' >>"$dir/conf/run.conf"
  printf '\n[table-rule.7]\ndatabase = ^cddl_my_types$\ntable = ^no such table$\n' \
    >>"$dir/conf/run.conf"
  leave_earlier_result "$dir"
  if [ "$case" = live ]; then run "$dir" -list; else
    run "$dir" -list -from_catalog "$work/mysql_live/catalog.json"
  fi
  check "list $case: exits 0" status_is "$dir" 0
  check "list $case: output directory untouched" only_earlier_result "$dir"
  check "list $case: as expected" list_matches "$dir/stdout" "$fixtures/expected/list" "$CDDL_MARIADB_PORT"
done
# --- Flink CDC pipelines --------------------------------------------------------

# The fixture rules with counted server ids over several readers, sink
# options and hostile names: one pipeline per rule beside the scripts a
# run without the option writes.
pipeline_conf() {
  sed -i -e '/^\[table-rule.1\]$/a flink.corvane.fenodes = fe:8030\nflink.corvane.sink.label-prefix = types #1' \
         -e '/^\[table-rule.5\]$/a flink.cdc.server-id = 6400\nflink.cdc.scan.startup.mode = initial\npipeline_parallelism = 3' \
         "$1/conf/run.conf"
}
dir=$(configure pipeline mysql)
pipeline_conf "$dir"
run "$dir" -flink_pipeline
check "pipeline: exits 0" status_is "$dir" 0
check "pipeline: nothing on standard error" test ! -s "$dir/stderr"
scripts=$(configure pipeline_scripts mysql)
pipeline_conf "$scripts"
run "$scripts"
check "pipeline: the scripts of a run without it" diff -r -x 'flink-pipeline.*' "$scripts/result" "$dir/result"
check "pipeline: owner-only files" \
  test -z "$(find "$dir/result" -name 'flink-pipeline.*' ! -perm 600)"
mariadb_catalog_json "$work/catalog.json"
check "pipeline: read back, they match the catalog, the rules and the Flink jobs" \
  check_pipelines "$dir/result" "$dir/conf/run.conf" "$work/catalog.json"
mkdir -p "$work/pipelines" && cp "$dir/result/"flink-pipeline.* "$work/pipelines/"
check "pipeline: as expected" \
  matches_expected "$work/pipelines" "$fixtures/expected/pipeline" "$CDDL_MARIADB_PORT"
run "$dir" -flink_pipeline -secret_placeholder SRC_PW
check "pipeline with a placeholder: the password left out" \
  check_pipelines "$dir/result" "$dir/conf/run.conf" "$work/catalog.json" SRC_PW

# A rule of 1,000 tables: one pipeline, one reader, exactly those tables.
{
  echo "DROP DATABASE IF EXISTS cddl_my_pipeline_wide; CREATE DATABASE cddl_my_pipeline_wide;"
  for t in $(seq -w 1 1000); do
    echo "CREATE TABLE cddl_my_pipeline_wide.t_$t (id int PRIMARY KEY, c_$t int);"
  done
  # Near misses the patterns must not take. (Not T_0002: the pipeline
  # sources match names ignoring case; see the README.)
  echo "CREATE TABLE cddl_my_pipeline_wide.t_0001x (id int); CREATE TABLE cddl_my_pipeline_wide.xt_0005 (id int);"
  echo 'CREATE TABLE cddl_my_pipeline_wide.`t_0003.t_0004` (id int);'
} | sql
dir=$(program_dir pipeline_wide)
mariadb_config "$dir" result '^cddl_my_pipeline_wide$' '^t_[0-9]+$'
printf 'flink.cdc.server-id = 7000\n' >>"$dir/conf/run.conf"
run "$dir" -flink_pipeline
check "1,000 tables: exits 0" status_is "$dir" 0
check "1,000 tables: one pipeline" test "$(ls "$dir/result/"flink-pipeline.* | wc -l)" = 1
mariadb_catalog_json "$work/catalog.json"
check "1,000 tables: tables selects exactly those" \
  check_pipelines "$dir/result" "$dir/conf/run.conf" "$work/catalog.json"
check "1,000 tables: one server id" grep -qx '  server-id: "7000"' "$dir/result/flink-pipeline.1.yaml"
sql -e "DROP DATABASE cddl_my_pipeline_wide"

# A kind with no pipeline source: refused before connecting.
dir=$(configure pipeline_tidb tidb_pd)
leave_earlier_result "$dir"
run "$dir" -flink_pipeline
check "pipeline of tidb: exits 2" status_is "$dir" 2
check "pipeline of tidb: names the kinds that have pipelines" first_stderr_line_is "$dir" \
  "panic: -flink_pipeline: a tidb source has no Flink CDC pipeline source; pipelines are written for mysql and pgsql sources"
check "pipeline of tidb: earlier results untouched" only_earlier_result "$dir"

# A drift run writes the changes alone: no pipelines.
dir=$(configure pipeline_drift mysql)
leave_earlier_result "$dir"
run "$dir" -flink_pipeline -diff_catalog "$dir/before.json"
check "pipeline in a drift run: exits 2" status_is "$dir" 2
check "pipeline in a drift run: says why" first_stderr_line_is "$dir" \
  "panic: -flink_pipeline: a -diff_catalog run writes the changes alone; write the pipelines in a run without -diff_catalog"
check "pipeline in a drift run: earlier results untouched" only_earlier_result "$dir"

# A large keyless table previewed: the snapshot's k_none with a date column,
# 150 GiB, made at noon ten days ago. Ten or eleven days (a partial day
# counts whole) make 13.6 to 15 GiB a day: daily ranges from that day to
# tomorrow, 11, and 14 or 15 GiB a range, 15 buckets (a multiple of the
# 3 backends).
python3 - "$work/mysql_live/catalog.json" "$work/large_list.json" <<'PY'
import copy, datetime, json, sys
snapshot = json.load(open(sys.argv[1]))
made = datetime.datetime.combine(datetime.date.today() - datetime.timedelta(days=10),
                                 datetime.time(12)).astimezone()
for table in snapshot["tables"]:
    if (table["TABLE_SCHEMA"], table["TABLE_NAME"]) == ("cddl_my_types", "k_none"):
        table["DATA_LENGTH"] = 150 * 1024**3
        table["CREATE_TIME"] = {"unix": int(made.timestamp()),
                                "offset": int(made.utcoffset().total_seconds())}
columns = snapshot["columns"]
at = next(i for i, c in enumerate(columns)
          if (c["TABLE_SCHEMA"], c["TABLE_NAME"]) == ("cddl_my_types", "k_none"))
day = copy.deepcopy(columns[at])
day.update(COLUMN_NAME="day", DATA_TYPE="date", COLUMN_TYPE="date", ORDINAL_POSITION=2)
columns.insert(at + 1, day)
json.dump(snapshot, open(sys.argv[2], "w"))
PY
dir=$(configure list_large mysql)
run "$dir" -list -from_catalog "$work/large_list.json"
check "list of a large keyless table: exits 0" status_is "$dir" 0
check "list of a large keyless table: daily ranges and 15 buckets" grep -qxF \
  "$(printf '1\t%s\t%s\t%s\t%s\t15\tday, 11 ranges\t2\t0' cddl_my_types.cddl_my_types.k_none \
    cddl_my_types.k_none 'DUPLICATE KEY(`v`, `day`)' '`v`, `day`')" "$dir/stdout"

# --- Failures: exact error, status 2, earlier results untouched ---------------

lacks_password() { ! grep -rqF -- "$password" "$1/stdout" "$1/stderr"; }

dir=$(configure wrong_password mysql "$CDDL_MARIADB_PORT" 'not-the-password')
leave_earlier_result "$dir"
run "$dir"
check "wrong password: exits 2" status_is "$dir" 2
check "wrong password: the client's error" first_stderr_line_is "$dir" \
  "panic: Access denied for user 'cddl_my'@'127.0.0.1' (using password: YES)"
check "wrong password: reported by the access layer" grep -qF \
  "failed to initialize database, got error Access denied for user 'cddl_my'@'127.0.0.1'" \
  "$dir/stdout"
check "wrong password: never printed" bash -c "! grep -rqF not-the-password '$dir/stdout' '$dir/stderr'"
check "wrong password: earlier results untouched" only_earlier_result "$dir"

# Port 1 is privileged and unused: the connection is refused.
dir=$(configure closed_port mysql 1)
leave_earlier_result "$dir"
run "$dir"
check "closed port: exits 2" status_is "$dir" 2
check "closed port: the client's error" \
  bash -c "head -n 1 '$dir/stderr' | grep -q \"^panic: Can't connect to server on '127.0.0.1:1' \""
check "closed port: earlier results untouched" only_earlier_result "$dir"
check "closed port: password never printed" lacks_password "$dir"

dir=$(configure unresolvable mysql)
sed -i "s/^host = .*/host = $unresolvable/" "$dir/conf/run.conf"
leave_earlier_result "$dir"
run "$dir"
check "unresolvable host: exits 2" status_is "$dir" 2
check "unresolvable host: the client's error" first_stderr_line_is "$dir" \
  "panic: Unknown server host '$unresolvable:$CDDL_MARIADB_PORT' (-2)"
check "unresolvable host: earlier results untouched" only_earlier_result "$dir"

# The only table a rule names is a view, which is never read.
dir=$(configure nomatch nomatch)
leave_earlier_result "$dir"
run "$dir"
check "no match: exits 2" status_is "$dir" 2
check "no match: its error" first_stderr_line_is "$dir" "panic: No matching table columns found."
check "no match: earlier results untouched" only_earlier_result "$dir"

# MariaDB has no cluster_info: without the rule's address the run stops
# before writing anything, saying how to give the address.
dir=$(configure tidb_nopd tidb_nopd)
leave_earlier_result "$dir"
run "$dir"
check "tidb without PD address: exits 2" status_is "$dir" 2
check "tidb without PD address: says how to give it" bash -c \
  "head -n 1 '$dir/stderr' | grep -q '^panic: Failed to read the TiDB placement driver (PD) address from information_schema.cluster_info; set flink.cdc.pd-addresses in the table rule to give it: '"
check "tidb without PD address: earlier results untouched" only_earlier_result "$dir"

finish
