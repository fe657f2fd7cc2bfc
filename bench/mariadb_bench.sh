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

start_server mariadb "$port"
client=(mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot --default-character-set=utf8mb4)

echo "bench: creating $((databases * tables_per_database)) tables..." >&2
python3 - "$databases" "$tables_per_database" >"$work/schema.sql" <<'PY'
import sys
databases, per_database = int(sys.argv[1]), int(sys.argv[2])
kinds = ["int(11)", "bigint(20) unsigned", "varchar(64)", "decimal(18,4)",
         "datetime", "date", "text", "tinyint(1)", "double"]
print("SET foreign_key_checks=0;")
for d in range(databases):
    print(f"CREATE DATABASE bench_{d}; USE bench_{d};")
    for t in range(per_database):
        # Each table differs from its neighbours, so no rule merges them
        # and every table reaches the generators.
        cols = ["id bigint NOT NULL AUTO_INCREMENT COMMENT 'row id'",
                "code varchar(32) NOT NULL COMMENT 'business code'"]
        for c in range(18):
            kind = kinds[(t + c) % len(kinds)]
            cols.append(f"c{c}_{t % 7} {kind} NULL COMMENT 'column {c} of table {t}'")
        print(f"CREATE TABLE t_{t:05d} ({', '.join(cols)}, PRIMARY KEY (id), "
              f"UNIQUE KEY uk_code (code)) COMMENT='table {t} of database {d}';")
PY
created_at=$SECONDS
"${client[@]}" <"$work/schema.sql"
echo "bench: created in $((SECONDS - created_at)) s" >&2
"${client[@]}" -e "CREATE USER 'bench'@'%' IDENTIFIED BY 'benchpw'; GRANT SELECT ON *.* TO 'bench'@'%';"

mkdir -p "$work/run/conf"
ln -s "$binary" "$work/run/corvane-ddl"
cat >"$work/run/conf/bench.conf" <<CONF
[db]
host = 127.0.0.1
port = $port
user = bench
password = benchpw
type = mysql
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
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
