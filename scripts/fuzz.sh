#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, one for each reader of outside
# bytes, then runs each:
#
#   ini_config_fuzz          the INI reader and the configuration loader
#   flags_fuzz               the option parser
#   clickhouse_stream_fuzz   the ClickHouse client's packets and blocks, off
#                            a loopback socket
#   hive_sasl_fuzz           HiveServer2's SASL frames, off a loopback socket
#   hive_http_fuzz           HiveServer2's HTTP responses, headers and
#                            cookies, off a loopback socket
#   hive_results_fuzz        TCLIService replies through the Thrift binary
#                            protocol into the row-set decoding
#   hive_describe_fuzz       the DESCRIBE FORMATTED reader
#   hive_create_time_fuzz    Hive's CreateTime reader
#   snapshot_fuzz            the catalog snapshot reader (-from_catalog)
#   sqlserver_default_fuzz   SQL Server's mapper: defaults and date literals
#   clickhouse_default_fuzz  ClickHouse's mapper (defaults) and decimal type
#                            reader
#   mysql_default_fuzz       the MariaDB default normaliser and MySQL's
#                            mapper (defaults)
#
#   scripts/fuzz.sh [--smoke] [RUNS]
#
# RUNS per target, default 10000000. The targets grow a corpus each, kept
# in the build directory between runs; FUZZ_TARGETS (names separated by
# blanks) runs only those.
#
# --smoke (RUNS default 20000) is the check scripts/test.sh runs so that the
# targets keep building and running: each target starts from the seeds
# alone in a scratch corpus, with a fixed random seed, so every smoke run
# feeds the same inputs; the kept corpora are left alone.
#
# FUZZ_BUILD_DIR (default build-fuzz) holds the objects, the binaries and
# the corpora. Crash inputs land in it as crash-* (under smoke/ in smoke
# mode); the script fails when a target finds one or does not build.
set -euo pipefail

smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
fi
runs=${1:-$((smoke ? 20000 : 10000000))}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}
jobs=${FUZZ_JOBS:-2}
mkdir -p "$out/obj"
out=$(cd "$out" && pwd)  # the targets run from inside it

# Thrift's binary protocol and generated code store every type and enum
# value read off the wire in an enum before checking it, which the enum
# check would report on every corrupt reply; the readers of those values
# compare them and take the unknown ones as such.
sanitize="-fsanitize=address,undefined -fno-sanitize=enum -fno-sanitize-recover=undefined"
# A lower bound on values built from references keeps the inputs that reach
# it cheap; the code that enforces it is the same.
cxxflags=(-std=c++2b -g -O2 -fno-omit-frame-pointer $sanitize -I"$root/src" -I"$out/hive_gen"
          -I/usr/include/mariadb -DTHREADED -DCDDL_INI_MAX_RESOLVED_LENGTH=4096
          -fsanitize-coverage-ignorelist="$root/fuzz/coverage_ignore.txt")

# The HiveServer2 client's Thrift code, generated as the build generates it.
thrift_file=$root/src/db/hive/TCLIService.thrift
if [[ ! -e "$out/hive_gen/TCLIService.cpp" || "$thrift_file" -nt "$out/hive_gen/TCLIService.cpp" ]]; then
  mkdir -p "$out/hive_gen"
  thrift --gen cpp:no_skeleton -out "$out/hive_gen" "$thrift_file" >/dev/null 2>&1
fi

# What each target links besides the logging and formatting libraries and
# fuzz/error_fast.cpp (the error type without stack capture): library
# sources, compiled with clang into one object each, then libraries. The
# option targets take fuzz/patterns_stub.cpp, a pattern check without the
# process-wide cache of compiled patterns; hive_gen/ is the generated
# Thrift code.
conf=(src/conf/ini.cpp src/conf/flags.cpp src/conf/config.cpp src/conf/log_flags.cpp
      src/conf/naming.cpp src/common/log.cpp src/common/numbers.cpp src/common/text.cpp src/common/types.cpp)
# A reader takes the common source code and the client along; a mapper
# only the shared mapping code.
mapper=(src/map/column.cpp src/common/text.cpp src/common/time.cpp src/common/quote.cpp
        src/common/shared_text.cpp)
sources=(src/source/base.cpp src/source/catalog_read.cpp src/source/validation_read.cpp
         src/source/failure_report.cpp src/source/snapshot.cpp src/model/records.cpp src/db/scan.cpp src/db/connection.cpp
         src/conf/ini.cpp src/conf/config.cpp src/conf/flags.cpp src/conf/log_flags.cpp
         src/conf/naming.cpp src/common/patterns.cpp src/common/text.cpp src/common/quote.cpp src/common/time.cpp
         src/common/types.cpp src/common/shared_text.cpp src/common/status_line.cpp
         src/common/log.cpp src/common/numbers.cpp -lre2 -lpcre2-8)
clickhouse=(src/db/clickhouse/wire.cpp src/db/clickhouse/connection.cpp src/db/socket.cpp)
hive=(src/db/hive/connection.cpp src/db/hive/wire.cpp src/db/hive/http.cpp src/db/hive/gssapi.cpp
      src/db/hive/zookeeper.cpp src/db/dynlib.cpp src/db/socket.cpp hive_gen/TCLIService.cpp
      hive_gen/TCLIService_types.cpp -lthrift -lcurl -lzookeeper_mt)
declare -A needs=(
  [ini_config_fuzz]="${conf[*]} fuzz/patterns_stub.cpp"
  [flags_fuzz]="${conf[*]} fuzz/patterns_stub.cpp"
  [clickhouse_stream_fuzz]="${clickhouse[*]} src/db/connection.cpp src/common/quote.cpp
    src/common/text.cpp src/common/time.cpp src/common/status_line.cpp"
  [hive_sasl_fuzz]="src/db/hive/wire.cpp src/db/hive/gssapi.cpp src/db/dynlib.cpp src/db/socket.cpp
    -lthrift"
  [hive_http_fuzz]="src/db/hive/http.cpp src/db/hive/wire.cpp src/db/hive/gssapi.cpp
    src/db/dynlib.cpp src/db/socket.cpp -lcurl -lthrift"
  [hive_results_fuzz]="${hive[*]} src/db/connection.cpp src/common/quote.cpp src/common/text.cpp
    src/common/status_line.cpp"
  [hive_describe_fuzz]="src/source/hive.cpp ${hive[*]} ${sources[*]}"
  [hive_create_time_fuzz]="src/source/hive.cpp ${hive[*]} ${sources[*]}"
  [snapshot_fuzz]="src/source/snapshot.cpp src/model/records.cpp src/common/types.cpp
    src/common/shared_text.cpp"
  [sqlserver_default_fuzz]="src/map/sqlserver.cpp ${mapper[*]}"
  [clickhouse_default_fuzz]="src/map/clickhouse.cpp src/db/clickhouse/types.cpp ${mapper[*]}"
  [mysql_default_fuzz]="src/map/mysql.cpp ${mapper[*]} src/source/mysql.cpp src/db/mysql.cpp
    ${sources[*]} -lmariadb"
)
all_targets=(ini_config_fuzz flags_fuzz clickhouse_stream_fuzz hive_sasl_fuzz hive_http_fuzz
             hive_results_fuzz hive_describe_fuzz hive_create_time_fuzz snapshot_fuzz
             sqlserver_default_fuzz clickhouse_default_fuzz mysql_default_fuzz)
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"
for target in "${targets[@]}"; do
  [[ -n "${needs[$target]+set}" ]] || { echo "no fuzz target $target" >&2; exit 2; }
done

# The path of a source's object, and whether it is older than the source,
# a header it includes (its .d file lists them) or this script.
object() { echo "$out/obj/$(echo "$1" | tr / _).o"; }
stale() {
  local obj=$1
  [[ ! -e "$obj" || ! -e "$obj.d" || "$0" -nt "$obj" ]] && return 0
  local dep
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$obj.d"); do
    [[ "$dep" -nt "$obj" ]] && return 0
  done
  return 1
}
declare -A compiled=()
pids=()
for target in "${targets[@]}"; do
  for item in ${needs[$target]} fuzz/error_fast.cpp; do
    [[ $item == -l* || -n "${compiled[$item]+set}" ]] && continue
    compiled[$item]=1
    src=$root/$item
    [[ $item == hive_gen/* ]] && src=$out/$item
    obj=$(object "$item")
    if stale "$obj"; then
      "$cxx" "${cxxflags[@]}" -fsanitize=fuzzer-no-link -MMD -MF "$obj.d" -c "$src" -o "$obj" &
      pids+=($!)
      if ((${#pids[@]} >= jobs)); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    fi
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done

for target in "${targets[@]}"; do
  inputs=()
  declare -A linked=()
  for item in ${needs[$target]} fuzz/error_fast.cpp; do
    [[ -n "${linked[$item]+set}" ]] && continue
    linked[$item]=1
    if [[ $item == -l* ]]; then inputs+=("$item"); else inputs+=("$(object "$item")"); fi
  done
  unset linked
  "$cxx" "${cxxflags[@]}" -fsanitize=fuzzer "$root/fuzz/$target.cpp" \
    "${inputs[@]}" -lglog -lgflags -lfmt -o "$out/$target"
done

# Seeds: the shapes each reader is meant for, in fuzz/seeds/<target
# without _fuzz>.
if ((smoke)); then
  runs_dir=$out/smoke
  rm -rf "$runs_dir"
  options=(-seed=1)
else
  runs_dir=$out
  options=()
fi
for target in "${targets[@]}"; do
  mkdir -p "$runs_dir/corpus/$target"
  cp -n "$root/fuzz/seeds/${target%_fuzz}"/* "$runs_dir/corpus/$target/" 2>/dev/null || true
done

# The targets run side by side, as many at once as FUZZ_JOBS (default 2);
# each keeps its own log.
status=0
declare -A runner=()
finish() {
  local target=$1 log=$runs_dir/$1.log
  if wait "${runner[$target]}"; then
    echo "== $target"
    grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
  else
    status=1
    echo "== $target FAILED; the end of its log:"
    tail -n 40 "$log"
  fi
}
running=()
for target in "${targets[@]}"; do
  echo "== $target: $runs runs (log: $runs_dir/$target.log)"
  (cd "$runs_dir" && ASAN_OPTIONS=detect_leaks=1 nice "$out/$target" -runs="$runs" -max_len=4096 \
     -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${options[@]}" "corpus/$target" \
     >"$target.log" 2>&1) &
  runner[$target]=$!
  running+=("$target")
  if ((${#running[@]} >= jobs)); then finish "${running[0]}"; running=("${running[@]:1}"); fi
done
for target in "${running[@]}"; do finish "$target"; done
exit $status
