#!/usr/bin/env bash
# Installs what the tests need, builds, starts the real test servers on
# loopback, runs every test, builds the fuzz targets and runs each briefly,
# then runs the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

work=$(mktemp -d /tmp/cddl-test.XXXXXX)
cleanup() {
  bash "$root/tests/servers/mariadb.sh" stop "$work/mariadb" || true
  bash "$root/tests/servers/postgres.sh" stop "$work/postgres" || true
  bash "$root/tests/servers/zookeeper.sh" stop "$work/zookeeper" || true
  bash "$root/tests/servers/kdc.sh" stop "$work/kdc" || true
  bash "$root/tests/servers/clickhouse.sh" stop "$work/clickhouse" || true
  rm -rf "$work"
}
trap cleanup EXIT

export CDDL_MARIADB_PORT=${CDDL_MARIADB_PORT:-13306}
export CDDL_PG_PORT=${CDDL_PG_PORT:-15432}
export CDDL_CLICKHOUSE_PORT=${CDDL_CLICKHOUSE_PORT:-19000}
bash tests/servers/mariadb.sh start "$work/mariadb" "$CDDL_MARIADB_PORT"
bash tests/servers/postgres.sh start "$work/postgres" "$CDDL_PG_PORT"
# The Hive tests' real peers: ZooKeeper for discovery, a Kerberos KDC (its
# krb5.conf and the service keytab in CDDL_KDC_DIR).
export CDDL_ZK_PORT=${CDDL_ZK_PORT:-12181}
export CDDL_KDC_DIR=$work/kdc CDDL_KDC_PORT=${CDDL_KDC_PORT:-18888}
bash tests/servers/zookeeper.sh start "$work/zookeeper" "$CDDL_ZK_PORT"
bash tests/servers/kdc.sh start "$CDDL_KDC_DIR" "$CDDL_KDC_PORT"
bash tests/servers/clickhouse.sh start "$work/clickhouse" "$CDDL_CLICKHOUSE_PORT" 18123

ctest --test-dir build --output-on-failure -j"$jobs"

# The fuzz targets build and take a short run, so that they keep working
# between fuzzing campaigns (scripts/fuzz.sh without --smoke).
FUZZ_JOBS=$jobs bash scripts/fuzz.sh --smoke

if [ "${CDDL_SKIP_SANITIZERS:-}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCDDL_SANITIZE=ON
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -E '^it_'
fi
