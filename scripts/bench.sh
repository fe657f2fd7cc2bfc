#!/usr/bin/env bash
# Builds in release mode and runs both benchmarks: the in-memory pipeline on
# a 100,000-table catalog, and a whole run against a real MariaDB holding
# 10,000 tables beside the mariadb client fetching the same catalog. Ends
# with one line:
#   bench: pipeline_seconds=S pipeline_peak_mib=M mariadb_ratio=R
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCDDL_BENCH=ON -DCDDL_TESTS=OFF
cmake --build build-release -j"$(nproc)"

echo "== rule matching (Google Benchmark)"
./build-release/bench/rules_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

echo "== pipeline"
pipeline_out=$(./build-release/bench/pipeline_bench)
echo "$pipeline_out"
pipeline=$(grep '^pipeline_seconds=' <<<"$pipeline_out")

echo "== real server"
server_out=$(bash bench/mariadb_bench.sh build-release/corvane-ddl)
echo "$server_out"
server=$(grep '^mariadb_ratio=' <<<"$server_out")

echo "bench: $pipeline $server"
