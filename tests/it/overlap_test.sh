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
mariadb_up 13366

# Thirty tables of twenty columns, copied below into a catalog large enough
# that two runs overlap.
{
  echo "DROP DATABASE IF EXISTS overlap_db; CREATE DATABASE overlap_db;"
  for t in $(seq -w 1 30); do
    cols=""
    for c in $(seq -w 1 19); do cols+=", column_${c}_of_table_$t varchar(40) COMMENT 'column $c'"; done
    echo "CREATE TABLE overlap_db.table_$t (id int PRIMARY KEY$cols);"
  done
} | sql || { echo "FAIL: creating the catalog"; exit 1; }

# Both runs use one configuration; the directory is shared, beside the
# program's own.
dir=$(program_dir runs)
out=$work/shared
cat >"$dir/conf/run.conf" <<CONF
[db]
host = 127.0.0.1
port = $CDDL_MARIADB_PORT
user = root
password =
type = mysql
[other]
output_dir = ../shared
be_num = 3
use_decimal_v3 = true
[table-rule.1]
database = ^overlap_db\$
table = ^table_
CONF
"$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$dir" -dump_catalog "$work/small.json" \
  >"$work/dump.out" 2>&1 || { cat "$work/dump.out"; echo "FAIL: taking the snapshot"; exit 1; }
python3 - "$work/small.json" "$work/catalog.json" <<'PY'
import copy, json, sys
snapshot = json.load(open(sys.argv[1]))
big = {"tables": [], "columns": [], "key_columns": []}
for copy_no in range(20):
    for kind in big:
        for record in snapshot[kind]:
            if record["TABLE_SCHEMA"] != "overlap_db":
                continue
            record = copy.deepcopy(record)
            record["TABLE_NAME"] += f"_copy{copy_no}"
            big[kind].append(record)
snapshot.update(big)
json.dump(snapshot, open(sys.argv[2], "w"))
PY

# start NAME [OPTION...]: a run from the large snapshot in the background,
# with its output, status and log under $work/NAME; sets pid.
start() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  (
    "$dir/corvane-ddl" -c "$dir/conf/run.conf" -log_dir "$work/$name" \
      -from_catalog "$work/catalog.json" "$@" >"$work/$name/stdout" 2>"$work/$name/stderr"
    echo $? >"$work/$name/status"
  ) &
  pid=$!
}
# The run's own process id, not its subshell's.
run_pid() { pgrep -P "$1" -f corvane-ddl; }
# Whether the run stopped itself at its pause point.
stopped() { [ "$(awk '{print $3}' "/proc/$(run_pid "$1")/stat" 2>/dev/null)" = T ]; }
ended() { wait "$1"; cat "$work/$2/status"; }
# A run that waits for the directory says so in its log.
waiting() { grep -rqs "is in use by" "$work/$1"; }
# until_true SECONDS COMMAND...: polls, 10 ms apart.
until_true() {
  local limit=$(($1 * 100))
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.01; done
  return 1
}
# fingerprint: every file of the directory with its checksum, hidden ones too.
fingerprint() { (cd "$out" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
staging_written() { [ -n "$(ls -A "$out"/.corvane-ddl-staging.* 2>/dev/null)" ]; }

# The two whole sets, each from a run alone.
start plain_alone && wait "$pid"
plain=$(fingerprint)
start hidden_alone -secret_placeholder SRC_PW && wait "$pid"
hidden=$(fingerprint)
check "alone: both exit 0" [ "$(cat "$work/plain_alone/status")$(cat "$work/hidden_alone/status")" = 00 ]
check "alone: the two sets differ" [ "$plain" != "$hidden" ]
check "alone: nothing but results left" [ "$(ls -A "$out" | grep -c '^\.')" = 0 ]
whole_set() { [ "$(fingerprint)" = "$plain" ] || [ "$(fingerprint)" = "$hidden" ]; }

# --- Overlapping pairs ---------------------------------------------------------

mixed=0 failed=0 waited=0
for i in $(seq 20); do
  start "a$i" && a=$pid
  # Now one, now the other starts first.
  sleep "0.0$((i % 10))"
  start "b$i" -secret_placeholder SRC_PW && b=$pid
  [ "$(ended "$a" "a$i")$(ended "$b" "b$i")" = 00 ] || { failed=$((failed + 1)); cat "$work/a$i/stderr" "$work/b$i/stderr"; }
  whole_set || mixed=$((mixed + 1))
  { waiting "a$i" || waiting "b$i"; } && waited=$((waited + 1))
done
check "20 overlapping pairs: every run exits 0" [ "$failed" = 0 ]
check "20 overlapping pairs: never a mixed set" [ "$mixed" = 0 ]
check "20 overlapping pairs: runs did wait for each other ($waited)" [ "$waited" -gt 0 ]

# --- Killed runs -----------------------------------------------------------------

# A run held at a point of its writing or its commit, then killed while the
# next one waits for the directory: the next one ends with its whole set.
# killed NAME PAUSE: PAUSE is "writing" (stopped once it has written aside)
# or the commit step after which it stops itself.
killed() {
  local name=$1 pause=$2 a b
  if [ "$pause" = writing ]; then
    start "$name"
    a=$pid
    until_true 60 staging_written
    kill -STOP "$(run_pid "$a")"
  else
    CDDL_TEST_PAUSE_COMMIT=$pause start "$name"
    a=$pid
    until_true 60 stopped "$a"
  fi
  start "$name.next" -secret_placeholder SRC_PW
  b=$pid
  until_true 60 waiting "$name.next"
  kill -KILL "$(run_pid "$a")"
  wait "$a"
  [ "$(ended "$b" "$name.next")" = 0 ] && [ "$(fingerprint)" = "$hidden" ]
}
start plain_again && wait "$pid"
check "killed while writing (1): the next run's whole set" killed killed1 writing
start plain_again && wait "$pid"
check "killed while writing (2): the next run's whole set" killed killed2 writing
start plain_again && wait "$pid"
check "killed while writing (3): the next run's whole set" killed killed3 writing
start plain_again && wait "$pid"
check "killed between two renames: the next run's whole set" killed killed4 1
files=$(ls "$out" | wc -l)
start plain_again && wait "$pid"
check "killed after its last rename: the next run's whole set" killed killed5 $((files + 1))

# --- A commit killed halfway is undone by the next run ---------------------------

start plain_again && wait "$pid"
CDDL_TEST_PAUSE_COMMIT=2 start halfway -secret_placeholder SRC_PW
a=$pid
until_true 60 stopped "$a"
# sum NAME: the checksum line of the file NAME now, and in the plain set.
sum() { (cd "$out" && sha256sum "./$1"); }
plain_sum() { grep -F " ./$1" <<<"$plain"; }
first=$(ls "$out" | sort | head -n 1)
last=$(ls "$out" | sort | tail -n 1)
check "halfway: caught with a mixed set" \
  [ "$(sum "$first")" != "$(plain_sum "$first")" -a "$(sum "$last")" = "$(plain_sum "$last")" ]
held=$(fingerprint)
holder=$(run_pid "$a")

# A run that finds the directory held past the limit gives up, naming the
# directory and the holder, and touches nothing.
start held_too_long
wait "$pid"
check "held too long: exits 2" [ "$(cat "$work/held_too_long/status")" = 2 ]
check "held too long: names the directory and the holder" grep -qxF \
  "panic: output directory $out is in use by the run with process id $holder: gave up after waiting 30 seconds" \
  "$work/held_too_long/stderr"
check "held too long: nothing touched" [ "$(fingerprint)" = "$held" ]

kill -KILL "$holder"
wait "$a"
# The next run fails before its own commit (a folder stands under the
# mapping report's name), after it has undone the killed one's.
mkdir "$out/mapping-report.csv"
start after_halfway -mapping_report
wait "$pid"
check "after halfway: exits 2" [ "$(cat "$work/after_halfway/status")" = 2 ]
check "after halfway: names the folder in the way" grep -qxF \
  "panic: replace $out/mapping-report.csv: Is a directory" "$work/after_halfway/stderr"
check "after halfway: the earlier set, whole" [ "$(fingerprint)" = "$plain" ]
rmdir "$out/mapping-report.csv"

# --- A rename refused midway -----------------------------------------------------

# Held after its first rename, the run finds a folder under its mapping
# report's name, its last file, when it goes on: it puts the earlier files
# back.
CDDL_TEST_PAUSE_COMMIT=1 start refused -secret_placeholder SRC_PW -mapping_report
a=$pid
until_true 60 stopped "$a"
check "refused midway: caught with a mixed set" [ "$(sum "$first")" != "$(plain_sum "$first")" ]
mkdir "$out/mapping-report.csv"
kill -CONT "$(run_pid "$a")"
check "refused midway: exits 2" [ "$(ended "$a" refused)" = 2 ]
check "refused midway: names the file" grep -qxF \
  "panic: rename $out/mapping-report.csv: Is a directory" "$work/refused/stderr"
check "refused midway: the earlier set, whole" [ "$(fingerprint)" = "$plain" ]
check "refused midway: nothing left aside" [ "$(ls -A "$out" | grep -c '^\.')" = 0 ]

finish
