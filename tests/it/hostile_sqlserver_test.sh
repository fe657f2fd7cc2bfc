#!/usr/bin/env bash
# Hostile names from the TDS test server playing SQL Server: a database,
# schema, table and columns named, and a column's default, with every
# character that could end a quoted text early (tests/it/hostile.py); the
# program reads no comments from SQL Server. The plain and hostile results must have the same
# statement shapes and hold every hostile text unchanged.
#
#   hostile_sqlserver_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"

python3 "$root/tests/it/hostile.py" sqlserver "$work" || { echo "FAIL: writing the catalog"; exit 1; }
tds_up "$work/fixture.json" 14360 || { echo "FAIL: starting the TDS test server"; exit 1; }
port=$tds_port
hostile_runs sqlserver
finish
