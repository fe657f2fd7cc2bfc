#!/usr/bin/env bash
# Hostile names from the HiveServer2 test server: a database, table and
# columns named, and the table and a column commented, with every character
# that could end a quoted text early (tests/it/hostile.py), DESCRIBE
# FORMATTED fields escaped as Hive escapes them, the date column naming
# range partitions. The plain and hostile results must have the same
# statement shapes and hold every hostile text unchanged.
#
#   hostile_hive_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"

python3 "$root/tests/it/hostile.py" hive "$work" || { echo "FAIL: writing the catalog"; exit 1; }
next_port=${CDDL_HIVE_PORT:-17400}
hive_up hive nosasl "$work/fixture.json" || { echo "FAIL: starting hive_server.py"; exit 1; }
port=$hive_port
hostile_runs hive
finish
