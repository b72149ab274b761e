#!/usr/bin/env bash
# Times the updater's start: the mean wall time of "updater -h" (start-up, options, the
# usage text) over 6 rounds of 50 runs, inside the appliance sandbox, for each binary
# given (default: build/updater/updater), the binaries alternating round by round.
# Prints each binary's size, the median of its round means and its NEEDED entries.
#
#   bench/start_bench.sh [BINARY...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/start_bench.sh" "$@"
  fi
  echo "The start benchmark must run as root: the updater runs inside private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

if [ $# -eq 0 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  ninja -C build updater tarv-sandbox >/dev/null
  set -- build/updater/updater
fi
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
binds=()
for b in "${binaries[@]}"; do
  case $b in "$PWD"/*) ;; *) binds+=(--bind "$(dirname "$b")") ;; esac
done

inner='
for round in 1 2 3 4 5 6; do
  for b in "$@"; do
    start=$EPOCHREALTIME
    for _ in $(seq 50); do "$b" -h >/dev/null 2>&1; done
    end=$EPOCHREALTIME
    echo "$b $(awk -v s="$start" -v e="$end" "BEGIN {printf \"%.2f\", (e - s) * 1000 / 50}")"
  done
done'
results=$(build/tests/tarv-sandbox --bind "$PWD" "${binds[@]}" -- bash -c "$inner" start "${binaries[@]}")

for b in "${binaries[@]}"; do
  ms=$(awk -v b="$b" '$1 == b {print $2}' <<<"$results" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
  needed=$(readelf -d "$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  printf '%s\n  size %.1f MB, "updater -h" %.1f ms, needs %s\n' "$b" "$(stat -c %s "$b" | awk '{print $1 / 1048576}')" "$ms" "$needed"
done
