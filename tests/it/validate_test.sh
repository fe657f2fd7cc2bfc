#!/usr/bin/env bash
# -validate round trips on real MariaDB, PostgreSQL and ClickHouse: the same
# rows (tests/it/validate/fixture.py: a merged shard group, NULLs, multibyte
# text, a decimal column, dates) at the source, a run with -validate, and
# corvane-validate.all.sql run on MariaDB against a copy of the rows under
# the Corvane names: every check ok; after one changed value, exactly that
# table and check say DIFFERS; after one deleted row, only that table.
#
#   validate_test.sh CORVANE_DDL_BINARY
#
# Uses the servers on CDDL_MARIADB_PORT, CDDL_PG_PORT and
# CDDL_CLICKHOUSE_PORT when set, else starts its own. The other kinds' test
# servers (TDS, the Oracle client stand-in, HiveServer2) answer the
# validation reads from their fixtures: the values as read, shards combined,
# and one table each that the server refuses while the run goes on.
set -uo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/validate
fixture=$fixtures/fixture.py
source "$here/lib.sh"
mariadb_up || exit 1
postgres_up || exit 1
clickhouse_up || exit 1

psql_admin() {
  PGPASSWORD=${CDDL_PG_ADMIN_PASSWORD:-adminpw} PGOPTIONS='-c client_min_messages=warning' \
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$CDDL_PG_PORT" -U postgres "$@"
}
ch() { clickhouse-client --host 127.0.0.1 --port "$CDDL_CLICKHOUSE_PORT" --multiquery "$@"; }

# config DIR KIND: the run's configuration, two rules: the orders shards
# merged, and the other tables.
config() {
  local host_conf
  case $2 in
    mariadb) host_conf="port = $CDDL_MARIADB_PORT
user = root
password =
type = mysql" db='^cddl_val$' ;;
    pgsql) host_conf="port = $CDDL_PG_PORT
user = cddl_val
password = valpw
type = pgsql" db='^cddl_val$' ;;
    clickhouse) host_conf="port = $CDDL_CLICKHOUSE_PORT
user = tester
password = testpw
type = clickhouse" db='^cddl_val$' ;;
  esac
  write_conf "$1" "$host_conf" "[table-rule.1]
database = $db
schema = .*
table = ^orders_[0-9]+\$
[table-rule.2]
database = $db
schema = .*
table = ^(customers|empty_things|secret)\$"
}

# write_conf DIR DB RULES: DIR/conf/run.conf on 127.0.0.1, the [db] lines
# DB after the host, the rules RULES.
write_conf() {
  cat >"$1/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
$2
[other]
output_dir = result
be_num = 3
use_decimal_v3 = false
$3
CONF
}

# The rows of the validation run: database, table, check, source value,
# Corvane value, result.
# A script that stops short shows as a FAILED row. The table whose read the
# server refused (public__secret) differs on every check, and is left aside.
validate_rows() { sql -N -B <"$1/result/corvane-validate.all.sql" || echo "x	x	x	x	x	FAILED"; }
differing() {
  validate_rows "$1" | awk -F'\t' '$6 != "ok" && $2 != "public__secret" { print $2 " " $3 }' | sort
}

round_trip() {
  local kind=$1 dir names db orders customers empty
  dir=$(program_dir "$kind")
  config "$dir" "$kind"
  run "$dir" -validate
  check "$kind: exits 0" status_is "$dir" 0
  check "$kind: validation scripts written, owner-only" \
    test "$(stat -c %a "$dir/result/corvane-validate.all.sql")" = 600
  check "$kind: one script per rule" test -s "$dir/result/corvane-validate.1.sql" -a \
    -s "$dir/result/corvane-validate.2.sql"
  check "$kind: the source report says what it read of the shards" \
    grep -q 'orders_0; .*orders_1' "$dir/result/validation-source.csv"
  # The Corvane names, as the scripts write them.
  names=$(grep -o 'FROM `[^`]*`\.`[^`]*`' "$dir/result/corvane-validate.all.sql" | sort -u |
    sed 's/FROM `\(.*\)`\.`\(.*\)`/\1 \2/')
  db=$(echo "$names" | head -n 1 | cut -d' ' -f1)
  orders=$(echo "$names" | awk '/orders/ { print $2 }')
  customers=$(echo "$names" | awk '/customers/ { print $2 }')
  empty=$(echo "$names" | awk '/empty_things/ { print $2 }')
  python3 "$fixture" copy "$kind" "$db" "$orders" "$customers" "$empty" | sql ||
    { echo "FAIL: $kind: making the copy"; failures=$((failures + 1)); return; }
  [ "$kind" != pgsql ] || sql -e "CREATE TABLE \`$db\`.public__secret (id int)"
  check "$kind: every check of the copy is ok" test -z "$(differing "$dir")"
  check "$kind: checks of every kind made" test "$(validate_rows "$dir" | wc -l)" -ge 14
  sql -e "UPDATE \`$db\`.\`$orders\` SET amount = amount + 0.01 WHERE id = 4"
  check "$kind: a changed value: exactly its table and check differ" \
    test "$(differing "$dir")" = "$orders sum(amount)"
  sql -e "UPDATE \`$db\`.\`$orders\` SET amount = amount - 0.01 WHERE id = 4;
          DELETE FROM \`$db\`.\`$customers\` WHERE id = 3"
  check "$kind: a deleted row: its table's rows differ, no other table" \
    bash -c "out=\$(cat); grep -qx '$customers rows' <<<\"\$out\" && ! grep -v '^$customers ' <<<\"\$out\"" \
    <<<"$(differing "$dir")"
  cp -r "$dir/result" "$work/$kind-result"
}

# --- MariaDB ---------------------------------------------------------------
sql -e 'DROP DATABASE IF EXISTS cddl_val; CREATE DATABASE cddl_val CHARACTER SET utf8mb4'
python3 "$fixture" source mariadb | sql || { echo "FAIL: loading the MariaDB rows"; exit 1; }
round_trip mariadb

# --- PostgreSQL ------------------------------------------------------------
# A table the login may write but not read: its read fails, the run goes on.
psql_admin -d postgres <<'SQL' || { echo "FAIL: PostgreSQL setup"; exit 1; }
DROP DATABASE IF EXISTS cddl_val;
DROP ROLE IF EXISTS cddl_val;
CREATE ROLE cddl_val LOGIN PASSWORD 'valpw';
CREATE DATABASE cddl_val;
SQL
{ python3 "$fixture" source pgsql
  echo "CREATE TABLE secret (id integer PRIMARY KEY);"
  echo "GRANT SELECT ON orders_0, orders_1, customers, empty_things TO cddl_val;"
  echo "GRANT INSERT ON secret TO cddl_val;"
} | psql_admin -d cddl_val || { echo "FAIL: loading the PostgreSQL rows"; exit 1; }
round_trip pgsql
check "pgsql: a refused read fails that table's checks with the server's message" \
  grep -q '^2,cddl_val\.public__secret,.*read failed: .*permission denied' "$work/pgsql-result/validation-source.csv"

# --- ClickHouse ------------------------------------------------------------
ch <<<'DROP DATABASE IF EXISTS cddl_val; CREATE DATABASE cddl_val' &&
  python3 "$fixture" source clickhouse | ch ||
  { echo "FAIL: loading the ClickHouse rows"; exit 1; }
round_trip clickhouse

# --- SQL Server, through the TDS test server ------------------------------
# The fixture answers the validation reads of three tables and refuses the
# fourth's: the values as read, shards combined, and the refusal.
# at_read_at CSV: the report with each read time written @READ_AT@, the
# server's port @PORT@.
at_read_at() {
  sed -E -e 's/,[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}[+-][0-9]{2}:[0-9]{2},/,@READ_AT@,/' \
    -e "s/127\.0\.0\.1:$tds_port/127.0.0.1:@PORT@/" "$1"
}
tds_up "$here/sqlserver/fixture.json" 14360 || { echo "FAIL: starting the TDS test server"; exit 1; }
dir=$(program_dir sqlserver)
write_conf "$dir" "port = $tds_port
user = tester
password = Pw'odd=chars&%# x
type = sqlserver" '[table-rule.1]
database = ^shop$
schema = ^dbo$
table = ^(orders|customers)$
[table-rule.4]
database = ^shop$
schema = ^sales$
table = ^log_\d+$'
run "$dir" -validate
check "sqlserver: exits 0" status_is "$dir" 0
check "sqlserver: the values read, shards combined, the refused table's message" \
  diff <(at_read_at "$dir/result/validation-source.csv") "$fixtures/sqlserver.csv"
check "sqlserver: says a table was refused" grep -q '^The source refused the validation read of 1 tables' "$dir/stdout"

# --- Oracle, through the stand-in client library ---------------------------
# tests/it/oracle/fixture.json answers the validation reads of its service
# ORCL19 but NUMBERS's, which the server refuses.
dir=$(program_dir oracle)
sed 's/@PORT@/1521/' "$here/oracle/conf/main.ini" >"$dir/conf/run.conf"
CDDL_OCI_FIXTURE=$here/oracle/fixture.json CDDL_OCI_LOG=$work/oci.log \
  LD_LIBRARY_PATH=$(dirname "$(readlink -f "$binary")")/oci/full run "$dir" -validate
check "oracle: exits 0" status_is "$dir" 0
check "oracle: the values read, shards combined, the refused table's message" \
  diff <(at_read_at "$dir/out/main/validation-source.csv") "$fixtures/oracle.csv"

# --- Hive, through the HiveServer2 test server -----------------------------
# tests/it/hive/fixture.json answers the validation reads of sales.orders
# and sales.events; `odd-db`.`select`'s fails as Hive fails it.
hive_up hive nosasl "$here/hive/fixture.json" || { echo "FAIL: starting hive_server.py"; exit 1; }
dir=$(program_dir hive)
write_conf "$dir" "port = $hive_port
user = ignored
password = ignored
type = hive
authentication = nosasl
timeout = 5" '[table-rule.1]
database = ^sales$
table = ^(orders|events)$
[table-rule.3]
database = ^odd-db$
table = .*'
run "$dir" -validate
check "hive: exits 0" status_is "$dir" 0
check "hive: the values read and the refused table's message" \
  diff <(at_read_at "$dir/result/validation-source.csv") "$fixtures/hive.csv"

# --- Refusals --------------------------------------------------------------
dir=$(program_dir from_catalog)
config "$dir" mariadb
leave_earlier_result "$dir"
run "$dir" -validate -from_catalog "$dir/none.json"
check "-validate with -from_catalog: exits 2" status_is "$dir" 2
check "-validate with -from_catalog: says why" \
  grep -q 'panic: -validate reads the tables. data from the source' "$dir/stderr"
check "-validate with -from_catalog: earlier results untouched" only_earlier_result "$dir"
run "$dir" -validate -diff_catalog "$dir/none.json"
check "-validate with -diff_catalog: exits 2" status_is "$dir" 2
check "-validate with -diff_catalog: says why" \
  grep -q 'panic: -validate writes the validation of the scripts; -diff_catalog' "$dir/stderr"
check "-validate with -diff_catalog: earlier results untouched" only_earlier_result "$dir"

finish
