#!/usr/bin/env bash
# Times a whole normal update of the sample patch (scripts/sample/) with a 256 MB root
# archive against a shell script doing the same raw work on the same files with the same
# tools (every copy, read-back and sync the update makes: the boot partition's backup, the
# new images and manifest, the sync, the checksums from a fresh mount, the BIOS flash, the
# archive decompressed with xz -cd, the packages moved, the system-migration copy), each run
# in a fresh appliance sandbox, the two sides alternating. Prints three figures against their
# targets: the update against the raw work; the same with the time the updater really spent
# in its two fixed 5-second pauses taken out (after the BIOS flash, before the verifying
# fresh mount); the updater's peak resident set.
#
#   bench/update_bench.sh [--runs N] [--archive-mb MB]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/update_bench.sh" "$@"
  fi
  echo "The update benchmark must run as root: each run is a sample update inside private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

runs=5
archive_mb=256
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --archive-mb) archive_mb=$2; shift ;;
    *) echo "usage: bench/update_bench.sh [--runs N] [--archive-mb MB]" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build updater tarv-sandbox tarv-bench-peak tarv-bench-pauses >/dev/null

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

updater_times=() active_times=() raw_times=() peak_kb=0
for run in $(seq 1 "$runs"); do
  for side in updater raw; do
    out=$(build/tests/tarv-sandbox --bind "$PWD" -- bash bench/update_bench_inside.sh "$side" \
            "$PWD/build/updater/updater" "$PWD/build/bench/tarv-bench-peak" \
            "$PWD/build/bench/tarv-bench-pauses.so" "$archive_mb" 2>&1) || true
    line=$(grep '^RESULT ' <<<"$out" || true)
    if [ -z "$line" ]; then
      echo "$out" >&2
      echo "update_bench: the $side run did not finish" >&2
      exit 1
    fi
    read -r _ _ seconds kb status paused pauses <<<"$line"
    if [ "$status" != 0 ]; then
      grep -v '^RESULT ' <<<"$out" >&2 || true
      echo "update_bench: the $side run ended with status $status" >&2
      exit 1
    fi
    if [ "$side" = updater ]; then
      if [ "$pauses" != 2 ]; then
        echo "update_bench: the updater made $pauses pauses of 5 seconds, not 2" >&2
        exit 1
      fi
      active=$(awk -v s="$seconds" -v p="$paused" 'BEGIN {printf "%.3f", s - p}')
      printf 'run %d  %-7s  %8.3f s  (%.3f s in the pauses)  peak %6d KB\n' "$run" "$side" "$seconds" "$paused" "$kb"
      updater_times+=("$seconds")
      active_times+=("$active")
      [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    else
      printf 'run %d  %-7s  %8.3f s\n' "$run" "$side" "$seconds"
      raw_times+=("$seconds")
    fi
  done
done

u=$(printf '%s\n' "${updater_times[@]}" | median)
a=$(printf '%s\n' "${active_times[@]}" | median)
r=$(printf '%s\n' "${raw_times[@]}" | median)
echo
echo "== whole update, $archive_mb MB root archive, medians of $runs runs"
awk -v u="$u" -v a="$a" -v r="$r" -v kb="$peak_kb" 'BEGIN {
  printf "update/raw                 %6.2f           (updater %.3f s, raw work %.3f s)\n", u / r, u, r
  ratio = a / r
  printf "update/raw without pauses  %6.2f  <=1.10  %s  (updater %.3f s outside the pauses)\n", ratio, ratio <= 1.10 ? "met" : "MISSED", a
  printf "updater peak               %6.1f MB  <32 MB  %s\n", kb / 1024, kb < 32 * 1024 ? "met" : "MISSED"
}'
