#!/usr/bin/env bash
# Builds the libFuzzer targets of the INI reader with the configuration
# loader and of the option parser with clang, then runs each.
#
#   scripts/fuzz.sh [--smoke] [RUNS]
#
# RUNS per target, default 10000000. The targets grow a corpus each, kept
# in the build directory between runs.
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

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
# A lower bound on values built from references keeps the inputs that reach
# it cheap; the code that enforces it is the same.
cxxflags=(-std=c++2b -g -O2 -fno-omit-frame-pointer $sanitize -I"$root/src"
          -DCDDL_INI_MAX_RESOLVED_LENGTH=4096
          -fsanitize-coverage-ignorelist="$root/fuzz/coverage_ignore.txt")
libs=(-lglog -lgflags -lfmt)

# The library sources the targets need, compiled with clang. From fuzz/:
# the error type without stack capture and a pattern check without the
# process-wide cache of compiled patterns.
sources=(
  src/conf/ini.cpp src/conf/flags.cpp src/conf/config.cpp src/conf/log_flags.cpp
  src/common/log.cpp src/common/numbers.cpp src/common/text.cpp src/common/types.cpp
  fuzz/error_fast.cpp fuzz/patterns_stub.cpp
)
objects=()
pids=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "$src" | tr / _).o"
  objects+=("$obj")
  if [[ ! -e "$obj" || -n "$(find "$root/src/conf" "$root/src/common" "$root/fuzz" "$0" -newer "$obj" -print -quit)" ]]; then
    "$cxx" "${cxxflags[@]}" -fsanitize=fuzzer-no-link -c "$root/$src" -o "$obj" &
    pids+=($!)
    if ((${#pids[@]} >= jobs)); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

targets=(ini_config_fuzz flags_fuzz)
for target in "${targets[@]}"; do
  "$cxx" "${cxxflags[@]}" -fsanitize=fuzzer "$root/fuzz/$target.cpp" "${objects[@]}" \
    "${libs[@]}" -o "$out/$target"
done

# Seeds: the shapes each reader is meant for.
declare -A seeds=([ini_config_fuzz]=ini [flags_fuzz]=flags)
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
  cp -n "$root/fuzz/seeds/${seeds[$target]}"/* "$runs_dir/corpus/$target/" 2>/dev/null || true
done

# The targets run side by side, one a core; each keeps its own log.
status=0
pids=()
for target in "${targets[@]}"; do
  echo "== $target: $runs runs (log: $runs_dir/$target.log)"
  (cd "$runs_dir" && ASAN_OPTIONS=detect_leaks=1 nice "$out/$target" -runs="$runs" -max_len=4096 \
     -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${options[@]}" "corpus/$target" \
     >"$target.log" 2>&1) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  log=$runs_dir/${targets[$i]}.log
  if wait "${pids[$i]}"; then
    echo "== ${targets[$i]}"
    grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
  else
    status=1
    echo "== ${targets[$i]} FAILED; the end of its log:"
    tail -n 40 "$log"
  fi
done
exit $status
