#!/usr/bin/env bash
# Naming rules against real servers: the Corvane names a rule's templates
# and letter case give reach every script, while everything that reads the
# source keeps the source's names; two tables under one Corvane name end
# the run before anything is written.
#
#   naming_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
mariadb_up || exit 1
postgres_up || exit 1

sql <<'SQL' || { echo "FAIL: creating the MariaDB catalog"; exit 1; }
DROP DATABASE IF EXISTS `NmShop`; CREATE DATABASE `NmShop`;
CREATE TABLE `NmShop`.`Orders_1` (`Id` int PRIMARY KEY, `Total` decimal(10, 2));
CREATE TABLE `NmShop`.`Orders_2` (`Id` int PRIMARY KEY, `Total` decimal(10, 2));
CREATE TABLE `NmShop`.`Customers` (`Id` int PRIMARY KEY, `Name` varchar(20));
DROP DATABASE IF EXISTS `NmCase`; CREATE DATABASE `NmCase`;
CREATE TABLE `NmCase`.`Orders` (`Id` int PRIMARY KEY);
CREATE TABLE `NmCase`.`orders` (`id` bigint PRIMARY KEY, `note` text);
SQL

# --- Templates and a letter case over MariaDB -------------------------------------

dir=$(program_dir shop)
mariadb_config "$dir" result '^NmShop$' '^Orders_[0-9]+$'
cat >>"$dir/conf/run.conf" <<'CONF'
target_database = ods_{database}
name_case = lower
[table-rule.2]
database = ^NmShop$
table = ^Customers$
target_database = ods_{database}
target_table = t_{table}
name_case = lower
CONF
run "$dir" -mapping_report
check "templates: exits 0" status_is "$dir" 0
check "templates: the expected scripts" matches_expected "$dir/result" "$here/naming/expected/mysql" \
  "$CDDL_MARIADB_PORT"

# Every backquoted name of a statement that creates in Corvane or Flink is
# a target name, in lower case; the source's names appear only where the
# source is read.
upper_targets() {
  grep -hE '^(CREATE|INSERT)' "$dir"/result/*.all.sql | grep -oE '`[^`]*`' | grep '[A-Z]'
}
check "templates: no Corvane or Flink name keeps the source's case" [ -z "$(upper_targets)" ]
check "templates: the external tables read the source's names" grep -qF \
  '"table" = "Customers"' "$dir/result/corvane-external-create.all.sql"
check "templates: the jobs capture the source's names" grep -qF \
  "'table-name' = 'Orders_[0-9]+'" "$dir/result/flink-create.all.sql"
check "templates: the mapping report names the targets" grep -qF \
  '1,NmShop,NmShop,Orders__auto_shard,ods_nmshop.nmshop__orders__auto_shard,Id,' \
  "$dir/result/mapping-report.csv"
run "$dir" -list
check "templates: -list names the targets" grep -qE \
  $'^2\tNmShop\\.NmShop\\.Customers\tods_nmshop\\.t_customers\t' "$dir/stdout"

# --- Collisions -------------------------------------------------------------------

dir=$(program_dir collision)
mariadb_config "$dir" result '^NmCase$' '^[Oo]rders$'
leave_earlier_result "$dir"
run "$dir"
check "case kept: two tables, two names" status_is "$dir" 0
check "case kept: both written" test "$(grep -c 'CREATE TABLE IF NOT EXISTS `NmCase`.`[Oo]rders`' \
  "$dir/result/corvane-create.all.sql")" = 2
rm -rf "$dir/result"
leave_earlier_result "$dir"
echo "name_case = lower" >>"$dir/conf/run.conf"
run "$dir"
check "lower case: exits 2" status_is "$dir" 2
# The two in the order the server lists them.
collision() {
  echo 'panic: two source tables would be written as one Corvane table `nmcase`.`orders`: '"\"NmCase.$1\" of [table-rule.1] and \"NmCase.$2\" of [table-rule.1]; give them distinct names with the rules' target_database, target_table or name_case"
}
check "lower case: names both sources and the target" grep -qxF \
  -e "$(collision Orders orders)" -e "$(collision orders Orders)" "$dir/stderr"
check "lower case: the earlier result intact" only_earlier_result "$dir"

# --- A schema-carrying source -----------------------------------------------------

admin() {
  PGPASSWORD=${CDDL_PG_ADMIN_PASSWORD:-adminpw} PGOPTIONS='-c client_min_messages=warning' \
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$CDDL_PG_PORT" -U postgres "$@"
}
admin -d postgres -c 'DROP DATABASE IF EXISTS cddl_naming' -c 'CREATE DATABASE cddl_naming' &&
  admin -d cddl_naming <<'SQL' || { echo "FAIL: creating the PostgreSQL catalog"; exit 1; }
CREATE SCHEMA "Sales";
CREATE TABLE "Sales"."Orders" (id int PRIMARY KEY, total numeric(10, 2));
CREATE SCHEMA crm;
CREATE TABLE crm.contacts (id int PRIMARY KEY, name text);
SQL
dir=$(program_dir pgsql)
cat >"$dir/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
port = $CDDL_PG_PORT
user = postgres
password = ${CDDL_PG_ADMIN_PASSWORD:-adminpw}
type = pgsql
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
[table-rule.1]
database = ^cddl_naming$
schema = .*
table = .*
target_database = {database}_{schema}
target_table = {table}
name_case = lower
CONF
run "$dir" -secret_placeholder PG_PW
check "schema template: exits 0" status_is "$dir" 0
check "schema template: the expected scripts" matches_expected "$dir/result" \
  "$here/naming/expected/pgsql" "$CDDL_PG_PORT"

finish
