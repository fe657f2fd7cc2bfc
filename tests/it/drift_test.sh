#!/usr/bin/env bash
# Schema drift (-diff_catalog) against a real MariaDB and a real PostgreSQL:
# per server a schema and its snapshot, a run with no change, then changes
# of every kind the alter script handles, a second snapshot and the drift
# runs, live and from the second snapshot, compared with
# tests/it/drift/expected/; then earlier catalogs that are refused.
#
#   drift_test.sh CORVANE_DDL_BINARY
#
# Uses the servers on $CDDL_MARIADB_PORT and $CDDL_PG_PORT when set, else
# starts its own. CDDL_UPDATE_EXPECTED=1 rewrites the expected files from
# this run instead of comparing.
set -uo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/drift
source "$here/lib.sh"
mariadb_up || exit 1
postgres_up || exit 1
pg_password=${CDDL_PG_ADMIN_PASSWORD:-adminpw}

admin() {
  PGPASSWORD=$pg_password PGOPTIONS='-c client_min_messages=warning' \
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$CDDL_PG_PORT" -U postgres -d postgres "$@"
}

# configure NAME KIND [PASSWORD]: a program directory for the kind's
# fixture configuration.
configure() {
  local dir port password=${3:-$pg_password}
  dir=$(program_dir "$1")
  case $2 in
    mysql) port=$CDDL_MARIADB_PORT ;;
    pgsql) port=$CDDL_PG_PORT ;;
  esac
  sed -e "s/@PORT@/$port/" -e "s/@PASSWORD@/$password/" "$fixtures/$2.conf" >"$dir/conf/run.conf"
  echo "$dir"
}

load() {
  case $1 in
    mysql) sql <"$fixtures/mysql_$2.sql" ;;
    pgsql) admin -f "$fixtures/pgsql_$2.sql" >/dev/null ;;
  esac
}

port_of() { case $1 in mysql) echo "$CDDL_MARIADB_PORT" ;; pgsql) echo "$CDDL_PG_PORT" ;; esac; }

stdout_is() { [ "$(without_slow_reports <"$1/stdout")" = "$2" ]; }
first_stderr_line_is() { [ "$(head -n 1 "$1/stderr")" = "$2" ]; }
files_are() { [ "$(cd "$1" && ls | tr '\n' ' ')" = "$2" ]; }

for kind in mysql pgsql; do
  load "$kind" before || { echo "FAIL: loading the $kind schema"; exit 1; }
  dir=$(configure "$kind" "$kind")
  old=$work/$kind-old.json
  run "$dir" -dump_catalog "$old"
  check "$kind: the first snapshot" status_is "$dir" 0

  # Nothing changed: the report's header alone, one line, and the create
  # scripts of the earlier run are gone as with every run.
  run "$dir" -diff_catalog "$old"
  check "$kind unchanged: exits 0" status_is "$dir" 0
  check "$kind unchanged: one line" stdout_is "$dir" "No schema changes since $old."
  check "$kind unchanged: the report alone" files_are "$dir/result" "drift-report.csv "
  check "$kind unchanged: the report's header" \
    test "$(cat "$dir/result/drift-report.csv")" = $'rule,target_table,column,change,old,new,action\r'

  load "$kind" after || { echo "FAIL: changing the $kind schema"; exit 1; }
  new=$work/$kind-new.json
  run "$dir" -diff_catalog "$old" -dump_catalog "$new"
  check "$kind drift: exits 0" status_is "$dir" 0
  check "$kind drift: nothing on standard error" test ! -s "$dir/stderr"
  head -n 5 "$dir/stderr"
  check "$kind drift: says what to restart" grep -q "^Restart the Flink jobs of the 5 changed tables" \
    "$dir/stdout"
  check "$kind drift: result files as expected" \
    matches_expected "$dir/result" "$fixtures/expected/$kind" "$(port_of "$kind")"

  # The same from the second snapshot, with a password the server refuses.
  replay=$(configure "$kind-replay" "$kind" not-the-password)
  sed -i 's/^password = .*/password = not-the-password/' "$replay/conf/run.conf"
  run "$replay" -diff_catalog "$old" -from_catalog "$new"
  check "$kind drift from the second snapshot: exits 0" status_is "$replay" 0
  check "$kind drift from the second snapshot: the live run's files apart from the password" \
    diff -r <(sed "s/'password' = '[^']*'/P/;s/\"password\" = \"[^\"]*\"/P/" "$dir/result/"*) \
    <(sed "s/'password' = '[^']*'/P/;s/\"password\" = \"[^\"]*\"/P/" "$replay/result/"*)
done

# --- One snapshot file rolled forward by each drift run ---------------------

# A run that fails to write its files leaves the earlier catalog in place;
# the next one compares with it and takes its place.
dir=$work/mysql
cp "$work/mysql-new.json" "$work/roll.json"
sql -e 'ALTER TABLE cddl_drift_shop.refunds ADD COLUMN note TEXT'
rm -rf "$dir/result"
touch "$dir/result"  # a file where the output directory must go
run "$dir" -diff_catalog "$work/roll.json" -dump_catalog "$work/roll.json"
check "rolled snapshot, the files not written: exits 2" status_is "$dir" 2
check "rolled snapshot, the files not written: names the file standing in the way" \
  first_stderr_line_is "$dir" "panic: open $dir/result/.corvane-ddl.lock: Not a directory"
check "rolled snapshot, the files not written: the earlier catalog kept" \
  cmp -s "$work/mysql-new.json" "$work/roll.json"
rm "$dir/result"
run "$dir" -diff_catalog "$work/roll.json" -dump_catalog "$work/roll.json"
check "rolled snapshot: exits 0" status_is "$dir" 0
row='1,cddl_drift_shop.refunds,note,column added,,"`note` STRING NULL  COMMENT """"",add'
check "rolled snapshot: the change since the earlier catalog" \
  test "$(tail -n +2 "$dir/result/drift-report.csv")" = "$row"$'\r'
run "$dir" -diff_catalog "$work/roll.json"
check "rolled snapshot: the new one reads back" stdout_is "$dir" \
  "No schema changes since $work/roll.json."

# --- Earlier catalogs that are refused before anything is written ----------

dir=$work/mysql
old=$work/mysql-old.json
head -c 200 "$old" >"$work/cut.json"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); d["version"]=99; json.dump(d,open(sys.argv[2],"w"))' \
  "$old" "$work/v99.json"
for refused in \
  "cut.json|catalog snapshot $work/cut.json: not a whole JSON document (cut short or damaged): it ends after 200 bytes, in tables[0].TABLE_NAME" \
  "v99.json|catalog snapshot $work/v99.json: format version 99 is not 1, the one this program reads" \
  "pgsql-old.json|catalog snapshot $work/pgsql-old.json: it holds a pgsql catalog, the configuration names a mysql source" \
  "missing.json|catalog snapshot $work/missing.json: No such file or directory"; do
  file=${refused%%|*}
  rm -rf "$dir/result"
  leave_earlier_result "$dir"
  run "$dir" -diff_catalog "$work/$file"
  check "$file: exits 2" status_is "$dir" 2
  check "$file: names the file and what is wrong" first_stderr_line_is "$dir" "panic: ${refused#*|}"
  check "$file: no progress line" test ! -s "$dir/stdout"
  check "$file: earlier results untouched" only_earlier_result "$dir"
done

# --- Snapshots holding a record twice ---------------------------------------

# Each would give a statement no server takes: refused before anything is
# written, through -from_catalog and -diff_catalog alike.
twice=$(python3 - "$old" "$work" <<'PY'
import json, sys
old, work = sys.argv[1], sys.argv[2]
def table(r):
    return f'table {r["TABLE_CATALOG"]}.{r["TABLE_SCHEMA"]}.{r["TABLE_NAME"]}'
for name, key, describe in [
        ("table-twice", "tables", table),
        ("column-twice", "columns", lambda r: f'column "{r["COLUMN_NAME"]}" of {table(r)}'),
        ("key-twice", "key_columns",
         lambda r: f'column "{r["COLUMN_NAME"]}" of key "{r["CONSTRAINT_NAME"]}" of {table(r)}')]:
    d = json.load(open(old))
    d[key].append(dict(d[key][0]))
    path = f"{work}/{name}.json"
    json.dump(d, open(path, "w"))
    print(f"{name}.json|catalog snapshot {path}: {key}[{len(d[key]) - 1}] repeats {key}[0]: "
          f"{describe(d[key][0])} is there twice")
PY
)
while IFS= read -r refused; do
  file=${refused%%|*}
  for option in -from_catalog -diff_catalog; do
    rm -rf "$dir/result"
    leave_earlier_result "$dir"
    run "$dir" "$option" "$work/$file"
    check "$file $option: exits 2" status_is "$dir" 2
    check "$file $option: names the file, the table and the record" \
      first_stderr_line_is "$dir" "panic: ${refused#*|}"
    check "$file $option: earlier results untouched" only_earlier_result "$dir"
  done
done <<<"$twice"

finish
