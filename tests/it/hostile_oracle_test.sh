#!/usr/bin/env bash
# Hostile names from the stand-in Oracle client library: a schema, table
# and columns named, and the table commented, with every character that
# could end a quoted text early (tests/it/hostile.py). Service names stay
# plain: a connect descriptor refuses quotes, blanks and parentheses in
# them. The plain and hostile results must have the same statement shapes
# and hold every hostile text unchanged.
#
#   hostile_oracle_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"

python3 "$root/tests/it/hostile.py" oracle "$work" || { echo "FAIL: writing the catalog"; exit 1; }
# The stand-in is built beside the program, found as an Instant Client is.
export LD_LIBRARY_PATH=$(dirname "$(readlink -f "$binary")")/oci/full
export CDDL_OCI_FIXTURE=$work/fixture.json CDDL_OCI_LOG=$work/oci.log
port=1521
hostile_runs oracle
finish
