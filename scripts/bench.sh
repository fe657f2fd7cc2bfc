#!/usr/bin/env bash
# Builds in release mode and runs the benchmarks. Every figure is a ratio
# or a time measured side by side with its yardstick in the same run, so
# that figures from a shared, noisy machine can be compared run to run:
#
#   pipeline   the in-memory pipeline on a 100,000-table, 2,000,000-column
#              catalog (rule matching, the three generators, the result
#              files), then in the same process the write floor: the same
#              bytes written from memory into the same number of files.
#              pipeline_ratio = pipeline / floor.
#   mariadb    a whole run against a real MariaDB holding 10,000 tables of
#              20 columns / the mariadb client sending the three catalog
#              statements one after the other.
#   validate   the same server, every table holding a few rows: a -validate
#              run's reading of the tables (its own logged figure) / the
#              mariadb client sending the same statements one after the
#              other (goal: 0.6 or less).
#   mariadb_narrow  the same server, a run whose one rule selects one of
#              its ten databases / the client sending the three statements
#              limited to that database.
#   pg         a whole run against a real PostgreSQL holding 10 databases of
#              1,000 tables / psql sending each database's statements one
#              after the other.
#   snapshot   runs against a real MariaDB holding 5,000 tables of 22
#              columns writing a catalog snapshot, from it, and a drift run
#              against it, each / the live run of the same round: peak
#              memory (snapshot_dump_peak_ratio, snapshot_replay_peak_ratio,
#              snapshot_drift_peak_ratio) and time (snapshot_dump_time_ratio),
#              and the snapshot's size (snapshot_mib).
#   hive       a whole run against the HiveServer2 test server holding 10
#              databases of 100 tables, every statement held 50 ms / the
#              run's DESCRIBE statements x 50 ms: what describing them one
#              after another costs at the least (goal: 0.25 or less).
#
# Each is the median of five rounds (three at the least), the two sides
# alternating: the database clients' own times wander by a fifth from round
# to round on a busy machine, and three rounds leave one odd round too much
# weight.
# Ends with one line:
#   bench: pipeline_seconds=S pipeline_cpu_seconds=C pipeline_ratio=Q pipeline_peak_mib=M mariadb_ratio=R mariadb_narrow_ratio=N validate_ratio=V pg_ratio=P snapshot_dump_peak_ratio=D snapshot_replay_peak_ratio=F snapshot_drift_peak_ratio=A snapshot_dump_time_ratio=T snapshot_replay_time_ratio=U snapshot_mib=Z hive_ratio=H
#
# CDDL_BENCH_ROUNDS sets the rounds (5; at least 3); CDDL_BENCH_PORT,
# CDDL_BENCH_PG_PORT, CDDL_BENCH_SNAPSHOT_PORT and CDDL_BENCH_HIVE_PORT the
# servers' ports;
# CDDL_BENCH_BUILD_DIR the build directory (build-release).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${CDDL_BENCH_ROUNDS:-5}
[ "$rounds" -ge 3 ] || rounds=3
build=${CDDL_BENCH_BUILD_DIR:-build-release}

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCDDL_BENCH=ON -DCDDL_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target corvane-ddl rules_bench pipeline_bench

echo "== rule matching (Google Benchmark)"
"./$build/bench/rules_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

echo "== pipeline"
pipeline_lines=()
for ((i = 0; i < rounds; i++)); do
  line=$("./$build/bench/pipeline_bench" | tee /dev/stderr | grep '^pipeline_seconds=')
  pipeline_lines+=("$line")
done
pipeline=$(python3 - "${pipeline_lines[@]}" <<'PY'
import statistics, sys
rounds = [dict(item.split("=") for item in line.split()) for line in sys.argv[1:]]
def median(key):
    return statistics.median(float(r[key]) for r in rounds)
print(f"pipeline_seconds={median('pipeline_seconds'):.3f} "
      f"pipeline_cpu_seconds={median('pipeline_cpu_seconds'):.3f} "
      f"write_floor_seconds={median('write_floor_seconds'):.3f} "
      f"pipeline_ratio={median('pipeline_ratio'):.3f} "
      f"pipeline_peak_mib={max(float(r['pipeline_peak_mib']) for r in rounds):.0f}")
PY
)
echo "$pipeline"

echo "== real servers"
mariadb_out=$(bash bench/mariadb_bench.sh "$build/corvane-ddl" "$rounds")
echo "$mariadb_out"
pg_out=$(bash bench/pg_bench.sh "$build/corvane-ddl" "$rounds")
echo "$pg_out"
snapshot_out=$(bash bench/snapshot_bench.sh "$build/corvane-ddl" "$rounds")
echo "$snapshot_out"
hive_out=$(bash bench/hive_bench.sh "$build/corvane-ddl" "$rounds")
echo "$hive_out"

field() { tr ' ' '\n' <<<"$1" | grep "^$2=" ; }
echo "bench: $(field "$pipeline" pipeline_seconds) $(field "$pipeline" pipeline_cpu_seconds)" \
  "$(field "$pipeline" pipeline_ratio) $(field "$pipeline" pipeline_peak_mib)" \
  "$(grep '^mariadb_ratio=' <<<"$mariadb_out") $(grep '^mariadb_narrow_ratio=' <<<"$mariadb_out")" \
  "$(grep '^validate_ratio=' <<<"$mariadb_out")" \
  "$(grep '^pg_ratio=' <<<"$pg_out")" \
  "$(grep -o 'snapshot_[a-z_]*=[0-9.]*' <<<"$snapshot_out" | sort -u | tr '\n' ' ')" \
  "$(grep '^hive_ratio=' <<<"$hive_out")"
