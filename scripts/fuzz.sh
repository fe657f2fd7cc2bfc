#!/usr/bin/env bash
# Builds the libFuzzer targets of the INI reader with the configuration
# loader and of the option parser with clang, then runs each.
#
#   scripts/fuzz.sh [RUNS]    RUNS per target, default 10000000
#
# FUZZ_BUILD_DIR (default build-fuzz) holds the objects, the binaries and a
# corpus per target, kept between runs. Crash inputs land in the build
# directory as crash-*; the script fails when a target finds one.
set -euo pipefail

runs=${1:-10000000}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${FUZZ_CXX:-clang++}
jobs=${FUZZ_JOBS:-2}
mkdir -p "$out/obj"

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
mkdir -p "$out/corpus/ini_config_fuzz" "$out/corpus/flags_fuzz"
cp -n "$root"/fuzz/seeds/ini/* "$out/corpus/ini_config_fuzz/" 2>/dev/null || true
cp -n "$root"/fuzz/seeds/flags/* "$out/corpus/flags_fuzz/" 2>/dev/null || true

# The targets run side by side, one a core; each keeps its own log.
status=0
pids=()
for target in "${targets[@]}"; do
  echo "== $target: $runs runs (log: $out/$target.log)"
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 nice "./$target" -runs="$runs" -max_len=4096 \
     -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "corpus/$target" >"$target.log" 2>&1) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  echo "== ${targets[$i]}"
  grep -E '^(Done|stat::|==[0-9]+==ERROR|SUMMARY)' "$out/${targets[$i]}.log" || tail -n 5 "$out/${targets[$i]}.log"
done
exit $status
