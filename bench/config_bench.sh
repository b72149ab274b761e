#!/usr/bin/env bash
# Times each boot phase of the configuration upgrade, `updater -c EVENT -p VERSION-FILE`, on
# the stored configuration of a full appliance (bench/appliance_fixture.cpp: 1,000 shares,
# 10,000 users, 2,000 groups, 500 scheduled tasks) against the raw file work of the same
# phase: every file that phase changes, makes or removes, read and written once (or removed)
# by one plain program. Each run lays the fixture in a fresh appliance sandbox; the two sides
# alternate. Prints per phase and size the ratio of the medians, the growth exponent of the
# upgrade's time between sizes, and the updater's peak resident set, against their targets.
#
#   bench/config_bench.sh [--runs N] [--scales "0.1 1"] [--phases "before_service_start ..."]
#                         [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/config_bench.sh" "$@"
  fi
  echo "The configuration benchmark must run as root: each run is inside private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

runs=5
scales="0.1 1"
phases="before_network_start before_space_assemble before_gvrd_start before_service_start"
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --scales) scales=$2; shift ;;
    --phases) phases=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: bench/config_bench.sh [--runs N] [--scales LIST] [--phases LIST] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${TARV_BENCH_NO_BUILD:-}" ]; then
  bash scripts/install-deps.sh >/dev/null
  cmake -S . -B "$build" -G Ninja >/dev/null
  ninja -C "$build" updater tarv-sandbox tarv-bench-peak tarv-bench-appliance tarv-bench-raw >/dev/null
fi
build=$(cd "$build" && pwd)

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
inside() { "$build/tests/tarv-sandbox" --bind "$PWD" -- bash "$PWD/bench/config_bench_inside.sh" "$build" "$@" 2>&1; }
result() {  # the RESULT line of one run: "<seconds> <peak KB>"
  local out line
  out=$(inside "$@") || true
  line=$(grep '^RESULT ' <<<"$out" || true)
  read -r _ seconds kb status <<<"$line"
  if [ -z "$line" ] || { [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; }; then  # none, or killed by a signal
    echo "$out" >&2
    echo "config_bench: the $2 run of $3 at scale $1 did not finish (status ${status:-none})" >&2
    exit 1
  fi
  echo "$seconds $kb $status"
}

summary=$(mktemp)
lists=$(mktemp -d)
trap 'rm -rf "$summary" "$lists"' EXIT
for scale in $scales; do
  for phase in $phases; do
    list=$lists/$scale-$phase
    inside "$scale" touched "$phase" | grep -E '^[wu] /' > "$list" || true
    up=() raw=() peak=0
    for run in $(seq 1 "$runs"); do
      # A step that fails on this fixture (one that needs a mounted volume) ends the run
      # with status 255 after every step has run, as on an appliance.
      read -r s kb st < <(result "$scale" updater "$phase")
      up+=("$s"); [ "$kb" -gt "$peak" ] && peak=$kb
      read -r r _ < <(result "$scale" raw "$phase" "$list")
      raw+=("$r")
      printf 'scale %-4s %-22s run %d  updater %8.3f s (status %s)  raw %7.3f s  peak %6d KB\n' "$scale" "$phase" "$run" "$s" "$st" "$r" "$kb"
    done
    u=$(printf '%s\n' "${up[@]}" | median)
    r=$(printf '%s\n' "${raw[@]}" | median)
    echo "$scale $phase $u $r $peak $(wc -l < "$list")" >> "$summary"
  done
done

echo
echo "== configuration upgrade per boot phase, medians of $runs runs"
awk -v scales="$scales" '
  { u[$1 " " $2] = $3; r[$1 " " $2] = $4; kb[$1 " " $2] = $5; files[$1 " " $2] = $6; order[++n] = $1 " " $2 }
  END {
    ns = split(scales, s, " ")
    for (i = 1; i <= n; ++i) {
      split(order[i], k, " ")
      target = k[2] == "before_service_start" ? 10 : 3
      ratio = r[order[i]] > 0 ? u[order[i]] / r[order[i]] : 0
      printf "scale %-4s %-22s updater/raw %8.2f  <=%-2d %-6s (updater %.3f s, raw %.3f s over %d files)  peak %5.1f MB  <32 MB  %s\n",
             k[1], k[2], ratio, target, ratio <= target ? "met" : "MISSED", u[order[i]], r[order[i]], files[order[i]],
             kb[order[i]] / 1024, kb[order[i]] < 32 * 1024 ? "met" : "MISSED"
    }
    for (j = 2; j <= ns; ++j) {
      for (i = 1; i <= n; ++i) {
        split(order[i], k, " ")
        if (k[1] != s[j]) continue
        a = s[j - 1] " " k[2]; b = order[i]
        if (!(a in u) || u[a] <= 0) continue
        e = log(u[b] / u[a]) / log(s[j] / s[j - 1])
        printf "growth %s -> %s %-22s exponent %5.2f  <=1.2  %s\n", s[j - 1], s[j], k[2], e, e <= 1.2 ? "met" : "MISSED"
      }
    }
  }' "$summary"
