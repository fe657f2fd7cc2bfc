#!/usr/bin/env bash
# Times a whole corvane-ddl run against a real PostgreSQL server holding 10
# databases of 1,000 tables of 20 columns, against psql fetching the same
# catalog statements database by database, one after the other, into
# /dev/null: the bare sequential fetch. The two alternate round by round,
# so that a noisy machine weighs on both alike.
#
#   pg_bench.sh CORVANE_DDL_BINARY [ROUNDS]
# Prints the medians and, last, "pg_ratio=R".
set -euo pipefail
binary=$(readlink -f "$1")
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/lib.sh"
port=${CDDL_BENCH_PG_PORT:-15417}
databases=10
tables_per_database=1000

start_server postgres "$port"
export PGPASSWORD=adminpw
admin=(psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres)

echo "bench: creating $((databases * tables_per_database)) tables..." >&2
created_at=$SECONDS
"${admin[@]}" -d postgres -c "CREATE USER bench PASSWORD 'benchpw'"
for ((d = 0; d < databases; d++)); do
  "${admin[@]}" -d postgres -c "CREATE DATABASE bench_$d OWNER bench"
  python3 - "$tables_per_database" "$d" <<'PY' | PGPASSWORD=benchpw psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U bench -d "bench_$d"
import sys
per_database, d = int(sys.argv[1]), int(sys.argv[2])
kinds = ["integer", "bigint", "varchar(64)", "numeric(18,4)", "timestamp",
         "date", "text", "boolean", "double precision", "bit(12)"]
print("BEGIN;")
for t in range(per_database):
    # Each table differs from its neighbours, so no rule merges them and
    # every table reaches the generators.
    cols = ["id bigserial NOT NULL", "code varchar(32) NOT NULL"]
    for c in range(18):
        cols.append(f"c{c}_{t % 7} {kinds[(t + c) % len(kinds)]} NULL")
    print(f"CREATE TABLE t_{t:05d} ({', '.join(cols)}, PRIMARY KEY (id), "
          f"CONSTRAINT uk_{t:05d} UNIQUE (code));")
print("COMMIT;")
PY
done

echo "bench: created in $((SECONDS - created_at)) s" >&2

mkdir -p "$work/run/conf"
ln -s "$binary" "$work/run/corvane-ddl"
cat >"$work/run/conf/bench.conf" <<CONF
[db]
host = 127.0.0.1
port = $port
user = bench
password = benchpw
type = pgsql
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
[table-rule.1]
database = ^bench_[0-4]$
schema = ^public$
table = .*
[table-rule.2]
database = ^bench_[5-9]$
schema = .*
table = ^t_
CONF

# The statements the tool sends to each database, with its bound values
# written in: the base tables, then the columns, key columns and unique
# indexes of the tables the rules keep (here all of them).
for ((d = 0; d < databases; d++)); do
  python3 - "$tables_per_database" "$d" >"$work/statements_$d.sql" <<'PY'
import sys
per_database, d = int(sys.argv[1]), int(sys.argv[2])
names = ", ".join(f"'t_{t:05d}'" for t in range(per_database))
of_tables = f"table_catalog = 'bench_{d}' and table_name in ({names}) and table_schema in ('public')"
print("SELECT table_name, table_schema, table_catalog, "
      "pg_table_size(format('%I.%I', table_schema, table_name)) as data_length, "
      "pg_indexes_size(format('%I.%I', table_schema, table_name)) as index_length, "
      "tc.relkind = 'p' as is_partitioned, tc.relpersistence = 'u' as is_unlogged, "
      "pn.nspname as partition_parent_schema, pc.relname as partition_parent_name "
      "FROM information_schema.tables "
      "join pg_namespace tn on tn.nspname = table_schema "
      "join pg_class tc on tc.relnamespace = tn.oid and tc.relname = table_name "
      "left join pg_inherits ti on tc.relispartition and ti.inhrelid = tc.oid "
      "left join pg_class pc on pc.oid = ti.inhparent "
      "left join pg_namespace pn on pn.oid = pc.relnamespace "
      "WHERE table_type='BASE TABLE' and table_schema not in "
      "('information_schema', 'pg_catalog') ORDER BY TABLE_SCHEMA asc, TABLE_NAME asc;")
print(f"SELECT * FROM information_schema.columns WHERE {of_tables} ORDER BY ORDINAL_POSITION asc;")
print(f"SELECT * FROM information_schema.key_column_usage WHERE {of_tables};")
print("SELECT current_database() as table_catalog, n.nspname as table_schema, "
      "c.relname as table_name, a.attname as column_name, ic.relname as constraint_name, "
      "k.ordinal_position FROM pg_index x join pg_class ic on ic.oid = x.indexrelid "
      "join pg_class c on c.oid = x.indrelid join pg_namespace n on n.oid = c.relnamespace "
      "cross join lateral unnest(x.indkey[0:x.indnkeyatts - 1]) "
      "with ordinality as k(attnum, ordinal_position) "
      "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
      "WHERE x.indisunique and x.indisvalid and x.indpred is null and x.indexprs is null "
      "and not exists (select from pg_constraint s where s.conindid = x.indexrelid "
      "and s.conrelid = x.indrelid and s.contype in ('p', 'u')) "
      "and not exists (select from pg_attribute na where na.attrelid = x.indrelid "
      "and na.attnum = any (x.indkey[0:x.indnkeyatts - 1]) and not na.attnotnull) "
      f"and c.relname in ({names}) and n.nspname in ('public') "
      "ORDER BY n.nspname asc, c.relname asc, ic.relname asc, k.ordinal_position asc;")
PY
done

client() {
  "${admin[@]}" -d postgres -At -c "SELECT datname FROM pg_database WHERE datistemplate=false" >/dev/null
  for ((d = 0; d < databases; d++)); do
    PGPASSWORD=benchpw psql -X -q -h 127.0.0.1 -p "$port" -U bench -d "bench_$d" \
      -f "$work/statements_$d.sql"
  done
}

compare_rounds pg psql client
