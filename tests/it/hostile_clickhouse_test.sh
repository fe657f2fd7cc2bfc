#!/usr/bin/env bash
# Hostile names on the real ClickHouse 18.16 server: a database, table and
# columns named, and a column commented and given a default, with every
# character that could end a quoted text early (tests/it/hostile.py); 18.16
# has no table comments. The plain and hostile results must have the same statement
# shapes and hold every hostile text unchanged.
#
#   hostile_clickhouse_test.sh CORVANE_DDL_BINARY
#
# Uses the server on $CDDL_CLICKHOUSE_PORT when set, else starts its own.
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"

clickhouse_up || exit 1
port=$CDDL_CLICKHOUSE_PORT

python3 "$root/tests/it/hostile.py" clickhouse "$work" || { echo "FAIL: writing the catalog"; exit 1; }
clickhouse-client --host 127.0.0.1 --port "$port" --multiquery <"$work/schema.sql" ||
  { echo "FAIL: loading the hostile catalog"; exit 1; }
hostile_runs clickhouse
finish
