#!/usr/bin/env bash
# Builds the library's benchmarks in Release and runs them, each pair (the library and its
# plain baseline) in a process of its own with the two sides' repetitions interleaved, then
# prints every ratio (library time / baseline time, medians of real time) against its target.
#
#   bench/run.sh [--full] [--reps N] [--build DIR]
#     --full    also the pairs that take minutes (the hash at 1M numbered keys)
#     --reps N  repetitions of each side (default 5)
#     --build D build directory (default build-release)
#
# Files the benchmarks write go to a directory of their own under $TMPDIR (else /tmp),
# removed when they end; set TMPDIR to measure the file and database pairs on another
# file system. No root needed.
set -euo pipefail
cd "$(dirname "$0")/.."

reps=5
build=build-release
while [ $# -gt 0 ]; do
  case $1 in
    --full) export TARV_BENCH_FULL=1 ;;
    --reps) reps=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: bench/run.sh [--full] [--reps N] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

programs=(hash_bench list_bench keyvalue_bench bdb_bench)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARV_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" "${programs[@]}" >/dev/null

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for prog in "${programs[@]}"; do
  bin=$build/bench/$prog
  # Pairs as "<family> <argument> [<options>]", in the program's order; a pair with a fixed
  # iteration count (/iterations:1 after the argument) is measured once, without warm-up.
  pairs=$("$bin" --benchmark_list_tests | sed -n 's#^\(.*\)/tarv/\([^/]*\)\(.*\)$#\1 \2 \3#p' | awk '!seen[$1 " " $2]++')
  while read -r family arg options; do
    [ -n "$family" ] || continue
    warmup=0.2
    [ -z "$options" ] || warmup=0
    out=$("$bin" --benchmark_filter="^$family/(tarv|base)/$arg(/|\$)" \
                 --benchmark_repetitions="$reps" \
                 --benchmark_enable_random_interleaving=true \
                 --benchmark_report_aggregates_only=true \
                 --benchmark_min_warmup_time="$warmup" \
                 --benchmark_color=false 2>&1) || { echo "$out" >&2; exit 1; }
    echo "$out" | grep -E '_median|/(tarv|base)/[^ ]* ' | grep -vE '_(mean|stddev|cv) ' || true
    echo "$out" | grep -E '^ratio  [a-z]' | tee -a "$summary"
  done <<<"$pairs"
done

echo
echo "== ratios: library time / baseline time (median real time, $reps runs each, interleaved)"
sed 's/^ratio  //' "$summary"
