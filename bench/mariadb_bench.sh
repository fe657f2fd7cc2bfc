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
# Prints the medians, "mariadb_ratio=R", "mariadb_narrow_ratio=N" and, last,
# "validate_ratio=V": -validate's reading of the tables holding a few rows
# each / the client sending the same statements one after the other.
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

# -validate's reading: a few rows in every table, the run's validation read
# (its own figure in the log) / the mariadb client sending the same
# statements, as the server's general log took them from a run, one after
# the other.
echo "bench: filling every table with a few rows..." >&2
for ((d = 0; d < databases; d++)); do
  for ((t = 0; t < tables_per_database; t++)); do
    printf "INSERT INTO bench_%d.t_%05d (code) VALUES ('a'), ('b'), ('c');\n" "$d" "$t"
  done
done | "${client[@]}"
"${client[@]}" -e "SET GLOBAL general_log_file = '$work/general.log'; SET GLOBAL general_log = 1"
"$work/run/corvane-ddl" -c "$work/run/conf/bench.conf" -log_dir "$work" -validate >/dev/null
"${client[@]}" -e "SET GLOBAL general_log = 0"
grep -o 'Query	SELECT COUNT(\*) AS c0.*' "$work/general.log" | cut -f2- | sed 's/$/;/' \
  >"$work/validate.sql"
echo "bench: $(wc -l <"$work/validate.sql") validation statements" >&2
tool_times=() client_times=()
for ((i = 0; i < rounds; i++)); do
  rm -rf "$work/validate-log" && mkdir -p "$work/validate-log"
  "$work/run/corvane-ddl" -c "$work/run/conf/bench.conf" -log_dir "$work/validate-log" -validate \
    >/dev/null
  tool_times+=("$(grep -ho 'validation read of .* took [0-9.]* s' "$work/validate-log"/*INFO* |
    awk '{ print $(NF - 1) }' | tail -n 1)")
  start=$(now)
  "${client[@]}" -ubench -pbenchpw -N <"$work/validate.sql" >/dev/null
  client_times+=("$(python3 -c "print($(now) - $start)")")
done
python3 - "${tool_times[*]}" "${client_times[*]}" <<'PY'
import statistics, sys
tool = [float(x) for x in sys.argv[1].split()]
client = [float(x) for x in sys.argv[2].split()]
print("validate rounds (tool read/mariadb_client s): "
      + ", ".join(f"{t:.2f}/{c:.2f}" for t, c in zip(tool, client)))
print(f"validate_ratio={statistics.median(t / c for t, c in zip(tool, client)):.3f}")
PY
