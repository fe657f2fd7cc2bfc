#!/usr/bin/env bash
# Proves the ClickHouse test server (tests/servers/clickhouse_server.py)
# against a client we did not write: Debian's clickhouse-client connects to
# it, as a real server's client would, and prints the fixture's rows.
#
#   clickhouse_server_test.sh [CORVANE_DDL_BINARY]   (the binary is unused)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

python3 "$here/clickhouse/current_server.py" "$work" || { echo "FAIL: writing the fixtures"; exit 1; }
serve "$work/server.log" python3 "$root/tests/servers/clickhouse_server.py" 0 "$work/current.json" ||
  { finish; exit; }
port=$served_port

client() {
  timeout 30 clickhouse-client --host 127.0.0.1 --port "$port" --user tester "$@"
}

# The client asks with compression on: blocks travel LZ4-framed with their
# CityHash128 checksums, which it verifies.
out=$(client --password testpw -q "SELECT uuid, table_name FROM views" 2>&1)
check "clickhouse-client prints the fixture's rows" test "$out" = "$(printf '%s\t%s\n' \
  5f3c1a2e-7b4d-4e8f-9a01-23456789abcd daily 0b6f1c1e-1111-4222-8333-944445555666 to_orders)"

out=$(client --password testpw --format Vertical -q "SELECT uuid, table_name FROM views" 2>&1)
check "clickhouse-client reads the same rows in another format" \
  grep -qF "table_name: to_orders" <<<"$out"

# A catalog statement with line feeds and tabs, and a result with NULLs,
# dates and numbers of several widths.
tables=$(python3 -c "import sys; sys.path.insert(0, '$here/clickhouse'); import current_server as c; print(c.TABLES)")
out=$(client --password testpw -q "$tables" 2>&1)
check "clickhouse-client runs the tables statement" \
  test "$(wc -l <<<"$out")" -eq 6
check "NULL, numbers and dates as the client prints them" \
  grep -qP '^shop\tshop\tvisits\t\\N\tReplacingMergeTree\tvisits\\nby day\tvisits\tshop\t16\t4096\t2023-06-07$' <<<"$out"

out=$(client --password wrong -q "SELECT 1" 2>&1)
check "a wrong password is refused as a server refuses it" \
  grep -qF "Code: 516. DB::Exception: Received from 127.0.0.1:$port. DB::Exception: tester: Authentication failed" <<<"$out"

out=$(client --password testpw -q "SELECT no_such_thing" 2>&1)
check "an unknown statement is an exception naming it" \
  grep -qF "Code: 48. DB::Exception: Received from 127.0.0.1:$port. DB::Exception: the test server has no answer for: SELECT no_such_thing" <<<"$out"

# The session stays usable after an exception.
out=$(printf 'SELECT no_such_thing;\nSELECT uuid, table_name FROM views;\n' |
  client --password testpw --multiquery --ignore-error 2>/dev/null)
check "a statement after an exception still answers" grep -qF daily <<<"$out"

finish
