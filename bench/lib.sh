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
