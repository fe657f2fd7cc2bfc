#!/usr/bin/env bash
# Times a whole corvane-ddl run against a real MariaDB server holding 10,000
# tables of 20 columns in 10 databases, against the mariadb client fetching
# the same three catalog statements one after the other into /dev/null: the
# bare sequential fetch. The ratio says how far below (or above) it the tool
# stays. The two alternate round by round, so that a noisy machine weighs
# on both alike. Then the same for a run whose one rule selects one of the
# ten databases, against the client fetching the three statements limited
# to it: what a narrow selection costs on a large server.
#
#   mariadb_bench.sh CORVANE_DDL_BINARY [ROUNDS]
# Prints the medians, "mariadb_ratio=R" and, last, "mariadb_narrow_ratio=N".
set -euo pipefail
binary=$(readlink -f "$1")
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/lib.sh"
port=${CDDL_BENCH_PORT:-13317}
databases=10
tables_per_database=1000

mariadb_catalog "$port" "$databases" "$tables_per_database" 20
mariadb_run "$work/run" "$port" "$binary"
cat >>"$work/run/conf/bench.conf" <<CONF
[table-rule.1]
database = ^bench_[0-4]$
table = .*
[table-rule.2]
database = ^bench_[5-9]$
table = ^t_
flink.cdc.server-id = 5400
CONF

statements="SELECT * FROM information_schema.tables WHERE TABLE_TYPE='BASE TABLE' ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc;
SELECT * FROM information_schema.columns ORDER BY ORDINAL_POSITION asc;
SELECT * FROM information_schema.key_column_usage;"

fetch() { "${client[@]}" -ubench -pbenchpw information_schema -e "$statements"; }
compare_rounds mariadb mariadb_client fetch

mkdir -p "$work/narrow/conf"
ln -s "$binary" "$work/narrow/corvane-ddl"
sed -n '1,/^\[table-rule.1\]$/p' "$work/run/conf/bench.conf" >"$work/narrow/conf/bench.conf"
printf 'database = ^bench_3$\ntable = .*\n' >>"$work/narrow/conf/bench.conf"
narrow_statements="SELECT * FROM information_schema.tables WHERE TABLE_TYPE='BASE TABLE' AND TABLE_SCHEMA='bench_3' ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc;
SELECT * FROM information_schema.columns WHERE TABLE_SCHEMA='bench_3' ORDER BY ORDINAL_POSITION asc;
SELECT * FROM information_schema.key_column_usage WHERE TABLE_SCHEMA='bench_3';"
fetch_narrow() { "${client[@]}" -ubench -pbenchpw information_schema -e "$narrow_statements"; }
compare_rounds mariadb_narrow mariadb_client fetch_narrow "$work/narrow"
