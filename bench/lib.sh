# Shared by the real-server benches: the tool's run and the database
# client's bare fetch, timed side by side round by round, so that a noisy
# machine weighs on both alike.

now() { date +%s.%N; }

# start_server KIND PORT: a fresh $work holding the test server KIND
# (tests/servers/KIND.sh) started on PORT; both go when the bench exits.
start_server() {
  local script="$root/tests/servers/$1.sh"
  work=$(mktemp -d "/tmp/cddl-bench-$1.XXXXXX")
  trap "bash $(printf %q "$script") stop \"\$work/server\"; rm -rf \"\$work\"" EXIT
  bash "$script" start "$work/server" "$2"
}

# mariadb_catalog PORT DATABASES TABLES_PER_DATABASE COLUMNS: a fresh MariaDB
# on PORT (start_server) holding the databases bench_0, bench_1, ... of
# tables of COLUMNS columns with a primary and a unique key, each table
# unlike its neighbours so that no rule merges them and every table reaches
# the generators; the user bench (password benchpw) may read them. Sets
# `client` to the root client.
mariadb_catalog() {
  local port=$1 databases=$2 per_database=$3 columns=$4 created_at
  start_server mariadb "$port"
  client=(mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot --default-character-set=utf8mb4)
  echo "bench: creating $((databases * per_database)) tables of $columns columns..." >&2
  python3 - "$databases" "$per_database" "$columns" >"$work/schema.sql" <<'PY'
import sys
databases, per_database, columns = (int(arg) for arg in sys.argv[1:])
kinds = ["int(11)", "bigint(20) unsigned", "varchar(64)", "decimal(18,4)",
         "datetime", "date", "text", "tinyint(1)", "double"]
print("SET foreign_key_checks=0;")
for d in range(databases):
    print(f"CREATE DATABASE bench_{d}; USE bench_{d};")
    for t in range(per_database):
        cols = ["id bigint NOT NULL AUTO_INCREMENT COMMENT 'row id'",
                "code varchar(32) NOT NULL COMMENT 'business code'"]
        for c in range(columns - 2):
            kind = kinds[(t + c) % len(kinds)]
            cols.append(f"c{c}_{t % 7} {kind} NULL COMMENT 'column {c} of table {t}'")
        print(f"CREATE TABLE t_{t:05d} ({', '.join(cols)}, PRIMARY KEY (id), "
              f"UNIQUE KEY uk_code (code)) COMMENT='table {t} of database {d}';")
PY
  created_at=$SECONDS
  "${client[@]}" <"$work/schema.sql"
  echo "bench: created in $((SECONDS - created_at)) s" >&2
  "${client[@]}" -e "CREATE USER 'bench'@'%' IDENTIFIED BY 'benchpw'; GRANT SELECT ON *.* TO 'bench'@'%';"
}

# mariadb_run DIR PORT BINARY: DIR holding a link to BINARY and the head of
# DIR/conf/bench.conf, the server and the run's settings, for the caller's
# rules to follow.
mariadb_run() {
  mkdir -p "$1/conf"
  ln -s "$3" "$1/corvane-ddl"
  cat >"$1/conf/bench.conf" <<CONF
[db]
host = 127.0.0.1
port = $2
user = bench
password = benchpw
type = mysql
[other]
output_dir = result
be_num = 3
use_decimal_v3 = true
CONF
}

# compare_rounds NAME CLIENT FETCH [RUN_DIR]: $rounds rounds, each the
# tool's run on RUN_DIR/conf/bench.conf (RUN_DIR: $work/run) and then the
# command FETCH. Prints the rounds, the medians and, last, "NAME_ratio=R":
# the median of the rounds' own ratios, each comparing two runs made under
# the same load.
compare_rounds() {
  local name=$1 label=$2 fetch=$3 run=${4:-$work/run} start i tool_times=() client_times=()
  for ((i = 0; i < rounds; i++)); do
    start=$(now)
    "$run/corvane-ddl" -c "$run/conf/bench.conf" -log_dir "$work" >/dev/null
    tool_times+=("$(python3 -c "print($(now) - $start)")")
    start=$(now)
    "$fetch" >/dev/null
    client_times+=("$(python3 -c "print($(now) - $start)")")
  done
  python3 - "$name" "$label" "${tool_times[*]}" "${client_times[*]}" <<'PY'
import statistics, sys
name, client_name = sys.argv[1], sys.argv[2]
tool = [float(x) for x in sys.argv[3].split()]
client = [float(x) for x in sys.argv[4].split()]
print(f"{name} rounds (tool/{client_name} s): "
      + ", ".join(f"{t:.2f}/{c:.2f}" for t, c in zip(tool, client)))
print(f"corvane_ddl_median_seconds={statistics.median(tool):.3f}")
print(f"{client_name}_median_seconds={statistics.median(client):.3f}")
print(f"{name}_ratio={statistics.median(t / c for t, c in zip(tool, client)):.3f}")
PY
}
