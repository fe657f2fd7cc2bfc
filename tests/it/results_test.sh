#!/usr/bin/env bash
# Results whole or not at all, against a real MariaDB: a run that fails while
# writing (a full file system, a signal) leaves the earlier results as they
# were, byte for byte, and a later run removes what a killed one left.
#
#   results_test.sh CORVANE_DDL_BINARY
#
# Mounts a small tmpfs on an output directory: run as root, as CI does.
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"
mariadb_up || exit 1

mounted=()
unmount_all() {
  local dir
  for dir in "${mounted[@]}"; do umount "$dir" 2>/dev/null; done
}
trap 'unmount_all; cleanup' EXIT

# Forty tables, whose scripts need well over 64 KiB.
wide_tables results_db 40 || { echo "FAIL: creating the catalog"; exit 1; }

# write_config DIR TABLE_PATTERN
write_config() { mariadb_config "$1" result '^results_db$' "$2"; }

# fingerprint DIR: every file below DIR with its checksum, hidden ones too.
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
# A run's staging folder is .corvane-ddl-staging and a suffix of its own.
staging_gone() { ! compgen -G "$1/result/.corvane-ddl-staging*" >/dev/null; }

# A catalog snapshot of every table, for the runs below.
snap=$(program_dir snapshot)
write_config "$snap" '^table_'
run "$snap" -dump_catalog "$snap/catalog.json"
check "snapshot: exits 0" status_is "$snap" 0

# --- A full file system --------------------------------------------------------

dir=$(program_dir full)
mkdir -p "$dir/result"
mount -t tmpfs -o size=64k,mode=0755 tmpfs "$dir/result" && mounted+=("$dir/result") ||
  { echo "FAIL: mounting a tmpfs (needs root)"; exit 1; }
# The earlier results: a run over one table, which fits.
write_config "$dir" '^table_01$'
run "$dir" -from_catalog "$snap/catalog.json"
check "small run on the tmpfs: exits 0" status_is "$dir" 0
earlier=$(fingerprint "$dir/result")
check "small run: wrote its files" grep -q corvane-create.all.sql <<<"$earlier"

write_config "$dir" '^table_'
run "$dir" -from_catalog "$snap/catalog.json"
check "full file system: exits 2" status_is "$dir" 2
check "full file system: says so, naming the file it was writing aside" grep -qxE \
  "panic: write $dir/result/\.corvane-ddl-staging\.[A-Za-z0-9]{6}/[a-z0-9.-]+: No space left on device" \
  <(head -n 1 "$dir/stderr")
check "full file system: earlier results byte-identical" \
  [ "$(fingerprint "$dir/result")" = "$earlier" ]
check "full file system: nothing left aside" staging_gone "$dir"

# The mount point itself cannot be renamed or removed: a run that fits
# brings its whole set in all the same.
# Both sets fit at once, as they must while the new one is written aside.
write_config "$dir" '^table_02$'
run "$dir" -from_catalog "$snap/catalog.json" -mapping_report
check "run that fits on the mount point: exits 0" status_is "$dir" 0
check "run that fits: the whole set" \
  [ "$(ls -A "$dir/result" | tr '\n' ' ')" = "corvane-create.1.sql corvane-create.all.sql corvane-external-create.1.sql corvane-external-create.all.sql flink-create.1.sql flink-create.all.sql mapping-report.csv " ]
check "run that fits: nothing left aside" staging_gone "$dir"
umount "$dir/result" && mounted=()

# --- A run killed while writing ----------------------------------------------

dir=$(program_dir killed)
# earlier_results: the results of a run over one table, in place.
earlier_results() {
  write_config "$dir" '^table_01$'
  run "$dir" -from_catalog "$snap/catalog.json"
  write_config "$dir" '^table_'
}
earlier_results
earlier=$(fingerprint "$dir/result")
# Killed once it writes aside, which it does only after reading the
# catalog: a catalog large enough to be caught while its scripts are
# written, the snapshot's tables copied under new names. A run that ends
# first (a fast machine) has replaced the earlier results: they are made
# again, and the run tried again on a catalog twice as large.
copies=150
for _ in 1 2 3 4 5 6; do
  copied_tables "$snap/catalog.json" "$work/large.json" results_db "$copies"
  for _ in 1 2 3; do
    [ "$(fingerprint "$dir/result")" = "$earlier" ] || earlier_results
    "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" -from_catalog "$work/large.json" \
      >"$dir/stdout" 2>"$dir/stderr" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      [ -n "$(ls -A "$dir"/result/.corvane-ddl-staging* 2>/dev/null)" ] && break
      sleep 0.001
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    staging_gone "$dir" || break 2
  done
  copies=$((copies * 2))
done
staging_left() { ! staging_gone "$1"; }
check "killed run: caught while writing" staging_left "$dir"
check "killed run: earlier results byte-identical" \
  [ "$(fingerprint "$dir/result" | grep -v -e ' ./.corvane-ddl-staging' -e ' ./.corvane-ddl.lock$')" = "$earlier" ]
write_config "$dir" '^table_0[12]$'
run "$dir" -from_catalog "$snap/catalog.json"
check "run after the killed one: exits 0" status_is "$dir" 0
check "run after the killed one: no leftovers" staging_gone "$dir"
check "run after the killed one: only its own files" \
  [ "$(ls -A "$dir/result" | grep -c -v -E '^(corvane-create|corvane-external-create|flink-create)\.(all|1)\.sql$')" = 0 ]

finish
