#!/usr/bin/env bash
# Runs that overlap on one output directory, against a real MariaDB: the
# directory always ends as one run's whole set, whether the runs overlap,
# one is killed while writing or while its files take their names, or a
# file cannot take its name; a run that finds the directory held too long
# gives up without touching it.
#
#   overlap_test.sh CORVANE_DDL_BINARY
set -uo pipefail
binary=$1
source "$(dirname "$0")/lib.sh"
mariadb_up || exit 1

# Thirty tables, copied below into a catalog large enough that two runs
# overlap.
wide_tables overlap_db 30 || { echo "FAIL: creating the catalog"; exit 1; }

# Both runs use one configuration; the directory is shared, beside the
# program's own.
dir=$(program_dir runs)
out=$work/shared
mariadb_config "$dir" ../shared '^overlap_db$' '^table_'
"$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" -dump_catalog "$work/small.json" \
  >"$work/dump.out" 2>&1 || { cat "$work/dump.out"; echo "FAIL: taking the snapshot"; exit 1; }
copied_tables "$work/small.json" "$work/catalog.json" overlap_db 20

# start NAME [OPTION...]: a run from the large snapshot in the background,
# with its output and log under $work/NAME; sets pid.
start() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$work/$name" \
    -from_catalog "$work/catalog.json" "$@" >"$work/$name/stdout" 2>"$work/$name/stderr" &
  pid=$!
}
# Whether the run stopped itself at its pause point.
stopped() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# A run that waits for the directory says so in its log.
waiting() { grep -rqs "is in use by" "$work/$1"; }
# until_true SECONDS COMMAND...: polls, about 20 ms apart.
until_true() {
  local limit=$(($1 * 50))
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.01; done
  return 1
}
# fingerprint: every file of the directory with its checksum, hidden ones too.
fingerprint() { (cd "$out" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
staging_written() { compgen -G "$out/.corvane-ddl-staging.*/*" >/dev/null; }
# Whether the run PID holds the directory: its id in the lock file, its
# staging folder there.
holds() { [ "$(cat "$out/.corvane-ddl.lock" 2>/dev/null)" = "$1" ] && staging_written; }

# The two whole sets, each from a run alone.
start plain_alone && wait "$pid"
check "alone: exits 0" [ $? = 0 ]
plain=$(fingerprint)
start hidden_alone -secret_placeholder SRC_PW && wait "$pid"
check "alone with a placeholder: exits 0" [ $? = 0 ]
hidden=$(fingerprint)
check "alone: the two sets differ" [ "$plain" != "$hidden" ]
check "alone: nothing but results left" [ "$(ls -A "$out" | grep -c '^\.')" = 0 ]
whole_set() { [ "$(fingerprint)" = "$plain" ] || [ "$(fingerprint)" = "$hidden" ]; }
# Whether the directory holds files of both sets: one that only the plain
# set has, one that only the other has.
only_in() { comm -23 <(sort <<<"$1") <(sort <<<"$2"); }
mixed_set() {
  local now
  now=$(fingerprint)
  grep -qxF -f <(only_in "$plain" "$hidden") <<<"$now" &&
    grep -qxF -f <(only_in "$hidden" "$plain") <<<"$now"
}
plain_again() { start plain_again && wait "$pid"; }

# held NAME PAUSE: starts a run of the plain set and holds it, with the
# directory, while it writes aside (PAUSE "writing": it is stopped once it
# has written) or after a step of its commit (PAUSE the step, where it
# stops itself); sets held_pid.
held() {
  local name=$1 pause=$2
  if [ "$pause" = writing ]; then
    # A run that ended before it was stopped (a fast machine) is tried again.
    for _ in $(seq 10); do
      start "$name"
      held_pid=$pid
      while kill -0 "$held_pid" 2>/dev/null && ! staging_written; do sleep 0.002; done
      kill -STOP "$held_pid" 2>/dev/null
      holds "$held_pid" && return 0
      kill -CONT "$held_pid" 2>/dev/null
      wait "$held_pid"
    done
    return 1
  fi
  CDDL_TEST_PAUSE_COMMIT=$pause start "$name"
  held_pid=$pid
  until_true 60 stopped "$held_pid"
}

# --- Overlapping pairs -----------------------------------------------------------

# Started together, now one and now the other takes the directory first;
# every other pair meets for certain: the first is held while it writes
# until the second waits for the directory.
mixed=0 failed=0 waited=0
for i in $(seq 20); do
  if ((i % 2)); then
    start "a$i"
    a=$pid
    sleep "0.0$((i % 10))"
    start "b$i" -secret_placeholder SRC_PW
    b=$pid
  else
    held "a$i" writing
    a=$held_pid
    start "b$i" -secret_placeholder SRC_PW
    b=$pid
    until_true 60 waiting "b$i"
    kill -CONT "$a"
  fi
  wait "$a"
  sa=$?
  wait "$b"
  [ "$sa$?" = 00 ] || { failed=$((failed + 1)); head -n 1 "$work/a$i/stderr" "$work/b$i/stderr"; }
  whole_set || mixed=$((mixed + 1))
  if waiting "a$i" || waiting "b$i"; then waited=$((waited + 1)); fi
done
check "20 overlapping pairs: every run exits 0" [ "$failed" = 0 ]
check "20 overlapping pairs: never a mixed set" [ "$mixed" = 0 ]
check "20 overlapping pairs: one run waited for the other in $waited" [ "$waited" -ge 10 ]

# --- Killed runs -----------------------------------------------------------------

# A run held at PAUSE (see held) is killed while the next one waits for the
# directory: the next one ends with its whole set.
files=$(ls "$out" | wc -l)
n=0
for pause in writing writing writing 1 $((files + 1)); do
  n=$((n + 1))
  plain_again
  held "killed$n" "$pause"
  start "killed$n.next" -secret_placeholder SRC_PW
  until_true 60 waiting "killed$n.next"
  kill -KILL "$held_pid"
  wait "$held_pid" 2>/dev/null
  wait "$pid"
  check "killed at $pause: the next run exits 0" [ $? = 0 ]
  check "killed at $pause: the next run waited for the directory" waiting "killed$n.next"
  check "killed at $pause: the next run's whole set" [ "$(fingerprint)" = "$hidden" ]
done

# --- A commit killed halfway is undone by the next run ---------------------------

plain_again
CDDL_TEST_PAUSE_COMMIT=3 start halfway -secret_placeholder SRC_PW
holder=$pid
until_true 60 stopped "$holder"
check "halfway: caught with a mixed set" mixed_set
held=$(fingerprint)

# A run that finds the directory held past the limit gives up, naming the
# directory and the holder, and touches nothing.
start held_too_long
wait "$pid"
check "held too long: exits 2" [ $? = 2 ]
check "held too long: names the directory and the holder" grep -qxF \
  "panic: output directory $out is in use by the run with process id $holder: gave up after waiting 30 seconds" \
  "$work/held_too_long/stderr"
check "held too long: nothing touched" [ "$(fingerprint)" = "$held" ]

kill -KILL "$holder"
wait "$holder" 2>/dev/null
# The next run fails before its own commit (a folder stands under the
# mapping report's name), after it has undone the killed one's.
mkdir "$out/mapping-report.csv"
start after_halfway -mapping_report
wait "$pid"
check "after halfway: exits 2" [ $? = 2 ]
check "after halfway: names the folder in the way" grep -qxF \
  "panic: replace $out/mapping-report.csv: Is a directory" "$work/after_halfway/stderr"
check "after halfway: the earlier set, whole" [ "$(fingerprint)" = "$plain" ]
rmdir "$out/mapping-report.csv"

# --- A rename refused midway -----------------------------------------------------

# Held after its third rename, the run finds a folder under the name of its
# mapping report, its last file, when it goes on: it puts the earlier
# files back.
CDDL_TEST_PAUSE_COMMIT=3 start refused -secret_placeholder SRC_PW -mapping_report
a=$pid
until_true 60 stopped "$a"
check "refused midway: caught with a mixed set" mixed_set
mkdir "$out/mapping-report.csv"
kill -CONT "$a"
wait "$a"
check "refused midway: exits 2" [ $? = 2 ]
check "refused midway: names the file" grep -qxF \
  "panic: rename $out/mapping-report.csv: Is a directory" "$work/refused/stderr"
check "refused midway: the earlier set, whole" [ "$(fingerprint)" = "$plain" ]
check "refused midway: nothing left aside" [ "$(ls -A "$out" | grep -c '^\.')" = 0 ]

finish
