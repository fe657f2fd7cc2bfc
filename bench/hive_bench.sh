#!/usr/bin/env bash
# Times a whole corvane-ddl run against the HiveServer2 test server
# (tests/servers/hive_server.py) serving a generated warehouse of 10
# databases of 100 tables (tests/servers/hive_warehouse.py), every
# statement held for a fixed delay as a real server compiling it and asking
# its metastore holds it. The yardstick is what describing the tables one
# after another costs at the least: the run's DESCRIBE statements (counted
# in the server's log) times the delay.
#
#   hive_bench.sh CORVANE_DDL_BINARY [ROUNDS]
# Prints the rounds, the median and, last, "hive_ratio=R": the median of
# the rounds' run time / (DESCRIBE statements x delay), with the default
# sessions.
set -euo pipefail
binary=$(readlink -f "$1")
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/lib.sh"
port=${CDDL_BENCH_HIVE_PORT:-15460}
delay=0.05
databases=10
tables_per_database=100

work=$(mktemp -d /tmp/cddl-bench-hive.XXXXXX)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

python3 "$root/tests/servers/hive_warehouse.py" "$work/warehouse.json" "$databases" \
  "$tables_per_database"
# Debian's python3, which has python3-thrift.
/usr/bin/python3 "$root/tests/servers/hive_server.py" "$port" "$work/warehouse.json" \
  --mode nosasl --delay "$delay" --log "$work/server.log" >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 200); do
  grep -q '^ready$' "$work/server.out" && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready$' "$work/server.out" || { echo "bench: the Hive test server did not start" >&2; exit 1; }

mkdir -p "$work/run/conf"
ln -s "$binary" "$work/run/corvane-ddl"
cat >"$work/run/conf/bench.conf" <<CONF
[db]
host = 127.0.0.1
port = $port
user = bench
password =
type = hive
authentication = nosasl
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
[table-rule.1]
database = .*
table = .*
CONF

times=()
ratios=()
for ((i = 0; i < rounds; i++)); do
  : >"$work/server.log"
  start=$(now)
  "$work/run/corvane-ddl" -c "$work/run/conf/bench.conf" -log_dir "$work" >/dev/null
  seconds=$(python3 -c "print($(now) - $start)")
  describes=$(grep -c '"text": "describe formatted ' "$work/server.log")
  times+=("$seconds")
  ratios+=("$(python3 -c "print($seconds / ($describes * $delay))")")
done
python3 - "${times[*]}" "${ratios[*]}" "$describes" "$delay" <<'PY'
import statistics, sys
times = [float(x) for x in sys.argv[1].split()]
ratios = [float(x) for x in sys.argv[2].split()]
print(f"hive rounds (s): {', '.join(f'{t:.2f}' for t in times)}; "
      f"{sys.argv[3]} DESCRIBE statements of {float(sys.argv[4]) * 1000:.0f} ms each")
print(f"corvane_ddl_median_seconds={statistics.median(times):.3f}")
print(f"hive_ratio={statistics.median(ratios):.3f}")
PY
