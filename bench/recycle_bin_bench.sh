#!/usr/bin/env bash
# Times the recycle-bin upgrade step (the old global switch made a setting of every share)
# on appliances of several sizes, each run in a fresh appliance sandbox with 10,000 users
# and 2,000 groups, the sizes interleaved. Prints per size the median seconds and the
# number of smb.conf rewrites, and the growth exponent between neighbouring sizes
# (log(t2/t1) / log(n2/n1); 1 is linear, 2 quadratic).
#
#   bench/recycle_bin_bench.sh [--runs N] [--sizes "100 1000 10000"] [--hook] [--no-disks]
#
# --hook installs one share hook script, which runs before and after every share change;
# --no-disks leaves the model's disk count out, so that every share counts as external and
# keeps an access-map entry (read from smb.conf after each change).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/recycle_bin_bench.sh" "$@"
  fi
  echo "The recycle-bin benchmark must run as root: each run is an appliance inside private namespaces." >&2
  exit 1
fi

runs=5
sizes="100 1000"
hook=0
disks=1
build=${TARV_BENCH_BUILD:-build}
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --hook) hook=1 ;;
    --no-disks) disks=0 ;;
    *) echo "usage: bench/recycle_bin_bench.sh [--runs N] [--sizes \"100 1000\"] [--hook] [--no-disks]" >&2; exit 2 ;;
  esac
  shift
done

cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" recycle_bin_bench tarv-sandbox >/dev/null

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A times writes
for run in $(seq 1 "$runs"); do
  for n in $sizes; do
    out=$("$build"/tests/tarv-sandbox --bind "$PWD" -- env TARV_BENCH_SHARES="$n" TARV_BENCH_HOOK="$hook" TARV_BENCH_DISKS="$disks" \
            "$PWD/$build/bench/recycle_bin_bench" 2>&1) || true
    line=$(grep '^RESULT ' <<<"$out" || true)
    if [ -z "$line" ]; then
      echo "$out" >&2
      echo "recycle_bin_bench: the run at $n shares did not finish" >&2
      exit 1
    fi
    read -r _ _ _ seconds count <<<"$line"
    printf 'run %d  %6d shares  %9.3f s  %5d smb.conf writes\n' "$run" "$n" "$seconds" "$count"
    times[$n]="${times[$n]:-} $seconds"
    writes[$n]=$count
  done
done

echo
echo "== recycle-bin upgrade, hook scripts: $hook, disks: $disks, medians of $runs runs"
prev_n="" prev_t=""
for n in $sizes; do
  t=$(tr ' ' '\n' <<<"${times[$n]}" | grep . | median)
  if [ -n "$prev_n" ]; then
    e=$(awk -v a="$prev_t" -v b="$t" -v m="$prev_n" -v n="$n" 'BEGIN {printf "%.2f", log(b / a) / log(n / m)}')
    printf '%6d shares  %9.3f s  %5d writes  exponent from %d: %s\n' "$n" "$t" "${writes[$n]}" "$prev_n" "$e"
  else
    printf '%6d shares  %9.3f s  %5d writes\n' "$n" "$t" "${writes[$n]}"
  fi
  prev_n=$n prev_t=$t
done
