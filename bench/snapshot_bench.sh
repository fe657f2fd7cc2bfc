#!/usr/bin/env bash
# What catalog snapshots cost at scale, against a real MariaDB server holding
# 5,000 tables of 22 columns in 5 databases. Each round runs, one after the
# other, a live run, the same run writing a snapshot (-dump_catalog), a run
# from that snapshot (-from_catalog) and a drift run of the live catalog
# against it (-diff_catalog), each timed with its peak resident memory
# (/usr/bin/time). Every figure compares a snapshot run with the live run
# of the same round, so that a noisy machine weighs on both alike:
#
#   snapshot_dump_peak_ratio    the dump's peak / the live run's
#   snapshot_replay_peak_ratio  the replay's peak / the live run's
#   snapshot_drift_peak_ratio   the drift run's peak / the live run's
#   snapshot_dump_time_ratio    the dump's time / the live run's
#   snapshot_replay_time_ratio  the replay's time / the live run's
#
#   snapshot_bench.sh CORVANE_DDL_BINARY [ROUNDS]
# Prints the rounds, the live run's median peak and time, the snapshot's
# size and, last, the line "snapshot_dump_peak_ratio=... snapshot_mib=M".
set -euo pipefail
binary=$(readlink -f "$1")
rounds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/lib.sh"
port=${CDDL_BENCH_SNAPSHOT_PORT:-13318}
databases=5
tables_per_database=1000

mariadb_catalog "$port" "$databases" "$tables_per_database" 22
run=$work/run
mariadb_run "$run" "$port" "$binary"
printf '[table-rule.1]\ndatabase = ^bench_\ntable = .*\n' >>"$run/conf/bench.conf"

snapshot=$work/snapshot.json
# measure ARGS...: one run; prints "SECONDS PEAK_KIB".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" \
    "$run/corvane-ddl" -c "$run/conf/bench.conf" -log_dir "$work" "$@" >/dev/null
  cat "$work/time"
}

lines=()
for ((i = 0; i < rounds; i++)); do
  live=$(measure)
  dump=$(measure -dump_catalog "$snapshot")
  replay=$(measure -from_catalog "$snapshot")
  drift=$(measure -diff_catalog "$snapshot")
  lines+=("$live $dump $replay $drift")
done

python3 - "$(stat -c %s "$snapshot")" "${lines[@]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
rounds = [[float(x) for x in line.split()] for line in sys.argv[2:]]
names = ["live", "dump", "replay", "drift"]
print("snapshot rounds (s / MiB peak): " + "; ".join(
    " ".join(f"{n} {r[2 * k]:.2f}/{r[2 * k + 1] / 1024:.0f}" for k, n in enumerate(names))
    for r in rounds))
def ratio(k, time):
    at = 2 * k + (0 if time else 1)
    return statistics.median(r[at] / r[0 if time else 1] for r in rounds)
print(f"snapshot_live_median_seconds={statistics.median(r[0] for r in rounds):.3f}")
print(f"snapshot_live_median_peak_mib={statistics.median(r[1] for r in rounds) / 1024:.1f}")
print(f"snapshot_dump_peak_ratio={ratio(1, False):.3f} "
      f"snapshot_replay_peak_ratio={ratio(2, False):.3f} "
      f"snapshot_drift_peak_ratio={ratio(3, False):.3f} "
      f"snapshot_dump_time_ratio={ratio(1, True):.3f} "
      f"snapshot_replay_time_ratio={ratio(2, True):.3f} "
      f"snapshot_mib={size / 2**20:.1f}")
PY
