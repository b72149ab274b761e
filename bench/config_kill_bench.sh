#!/usr/bin/env bash
# Cuts the configuration upgrade of one boot phase off at random points and runs it again,
# as a power cut or a watchdog reset at boot would, on the stored configuration of a full
# appliance (bench/appliance_fixture.cpp). Each round lays the fixture in a fresh appliance
# sandbox, starts `updater -c EVENT -p VERSION-FILE`, kills it with SIGKILL after a random
# delay within the window, runs it again to its end, and compares what is left with what a
# run that was never stopped leaves, file by file (bench/state_dump.cpp: the order of keys
# inside a section is ignored; modes and owners count), the task store also task by task as
# name, command and schedule. A backup task whose command runs another section's backup than
# the one it is named after makes a rerun differ too, whatever the run never stopped left.
# Prints how many reruns differ, and in which files; the states and diffs of those runs are
# kept in the output folder.
#
#   bench/config_kill_bench.sh [--runs N] [--scale F] [--window "FROM TO"|auto] [--phase EVENT]
#                              [--seed S] [--out DIR] [--build DIR]
#
# The defaults are 200 runs at scale 0.3 with delays of 0 to 800 ms, phase
# before_service_start; --window auto takes delays up to the length of the run that was never
# stopped, for a machine on which the phase takes longer. Delays are drawn from the seed, so
# a run can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/config_kill_bench.sh" "$@"
  fi
  echo "The kill benchmark must run as root: each run is inside private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

runs=200
scale=0.3
window="0 800"
phase=before_service_start
seed=1
out=
build=build
usage="usage: bench/config_kill_bench.sh [--runs N] [--scale F] [--window \"FROM TO\"|auto] [--phase EVENT] [--seed S] [--out DIR] [--build DIR]"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --scale) scale=$2; shift ;;
    --window) window=$2; shift ;;
    --phase) phase=$2; shift ;;
    --seed) seed=$2; shift ;;
    --out) out=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
read -r from to <<<"$window"
if [ "$window" = auto ]; then
  from=0 to=0
elif ! [[ $from =~ ^[0-9]+$ && ${to:-} =~ ^[0-9]+$ ]] || [ "$to" -lt "$from" ]; then
  echo "$usage" >&2
  exit 2
fi
if ! [[ $runs =~ ^[0-9]+$ ]]; then
  echo "$usage" >&2
  exit 2
fi

if [ -z "${TARV_BENCH_NO_BUILD:-}" ]; then
  bash scripts/install-deps.sh >/dev/null
  cmake -S . -B "$build" -G Ninja >/dev/null
  ninja -C "$build" updater tarv-sandbox tarv-bench-appliance tarv-bench-state >/dev/null
fi
build=$(cd "$build" && pwd)
[ -n "$out" ] || out=$(mktemp -d /tmp/config-kill.XXXXXX)
mkdir -p "$out"
out=$(cd "$out" && pwd)

inside() { "$build/tests/tarv-sandbox" --bind "$PWD" -- bash "$PWD/bench/config_bench_inside.sh" "$build" "$scale" "$1" "$phase" "${2:-}"; }
# The state after the STATE line, and the status lines before it into $2.
state() { : > "$2"; awk -v head="$2" 'seen {print; next} /^STATE$/ {seen = 1; next} {print > head}' "$1"; }
# The paths whose entry differs between two states (or is in one only): the lines diff
# finds changed, each taken to the file whose entry holds it.
differing() {
  { grep -n '^@@ ' "$1" | awk -F'[: ]' '{print "L", $1, $3}'
    grep -n '^@@ ' "$2" | awk -F'[: ]' '{print "R", $1, $3}'
    diff "$1" "$2" | grep -E '^[0-9]' || true
  } | awk '
    function owner(side, line,    lo, hi, mid) {  # the last entry starting at or before line
      lo = 1; hi = n[side]
      while (lo < hi) { mid = int((lo + hi + 1) / 2); if (at[side, mid] <= line) lo = mid; else hi = mid - 1 }
      return lo
    }
    function mark(side, from, to,    i) {
      if (from > to || n[side] == 0) return
      for (i = owner(side, from); i <= n[side] && at[side, i] <= to; ++i) changed[path[side, i]] = 1
    }
    $1 == "L" || $1 == "R" { ++n[$1]; at[$1, n[$1]] = $2; path[$1, n[$1]] = $3; next }
    {
      match($0, /[acd]/); op = substr($0, RSTART, 1)
      split(substr($0, 1, RSTART - 1), l, ","); split(substr($0, RSTART + 1), r, ",")
      if (!(2 in l)) l[2] = l[1]
      if (!(2 in r)) r[2] = r[1]
      if (op != "a") mark("L", l[1], l[2])
      if (op != "d") mark("R", r[1], r[2])
      delete l; delete r
    }
    END { for (p in changed) print p }' | sort
}
entry() { awk -v path="$2" '/^@@ / {on = $2 == path} on' "$1"; }
# The backup tasks of a state's working task store whose command ("<tool> <option> "<name>"")
# names another section than the task's name.
misnamed() {
  awk '/^@@ / {on = $2 == "/tmp/scheduled_tasks"; next}
    on && /^task / {
      at = index($0, "\" runs "); from = index($0, "\"")
      if (at == 0) next
      name = substr($0, from + 1, at - from - 1)
      command = substr($0, at + 7); bar = index(command, " | ")
      if (bar > 0) command = substr(command, 1, bar - 1)
      if (command !~ /^\/usr\/tarv\/bin\/tarv(localbkp|netbkp|netbkps3|lunbkp) (-a|--s3add|--eq) ".*"$/) next
      quoted = substr(command, index(command, "\"") + 1); quoted = substr(quoted, 1, length(quoted) - 1)
      section = ""
      for (i = 1; i <= length(quoted); ++i) {
        c = substr(quoted, i, 1)
        if (c == "\\") c = substr(quoted, ++i, 1)
        section = section c
      }
      if (section != name) print
    }' "$1"
}

span="$from to $to ms in"
[ "$window" = auto ] && span="within the length of a run"
echo "config_kill_bench: $runs runs of $phase at scale $scale, killed $span, seed $seed; output in $out"
inside plain > "$out/raw.plain" 2>"$out/plain.stderr" || true
state "$out/raw.plain" "$out/plain.status" > "$out/plain.state"
rm -f "$out/raw.plain"
if ! grep -q '^RUN ' "$out/plain.status" || ! grep -q '^@@ /etc/' "$out/plain.state"; then
  cat "$out/plain.stderr" >&2
  echo "config_kill_bench: the run that was never stopped did not finish" >&2
  exit 1
fi
if [ -n "$(misnamed "$out/plain.state")" ]; then
  misnamed "$out/plain.state" >&2
  echo "config_kill_bench: the run that was never stopped left backup tasks that run another section's backup" >&2
  exit 1
fi
plainStatus=$(awk '/^RUN / {print $2}' "$out/plain.status")
plainMs=$(awk '/^RUN / {print $3}' "$out/plain.status")
echo "the run that was never stopped ended with status $plainStatus after $plainMs ms"
if [ "$window" = auto ]; then
  to=$plainMs
  echo "killed 0 to $to ms in, the length of that run"
fi

awk -v seed="$seed" -v n="$runs" -v a="$from" -v b="$to" \
  'BEGIN {srand(seed); for (i = 0; i < n; ++i) print a + int(rand() * (b - a + 1))}' > "$out/delays"

differ=0 killed=0 total=0 spent=0 crossed=0
: > "$out/files"
i=0
while read -r ms; do
  i=$((i + 1))
  started=$(date +%s.%N)
  # A sandbox that could not lay the fixture (a loop device another run took) is tried again.
  for attempt in 1 2 3; do
    inside kill "$ms" > "$out/raw" 2>"$out/stderr" || true
    state "$out/raw" "$out/status" > "$out/state"
    grep -q '^KILL ' "$out/status" && break
  done
  kill=$(awk '/^KILL / {print $2}' "$out/status")
  rerun=$(awk '/^RUN / {print $2}' "$out/status")
  total=$((total + 1))
  [ "$kill" = 137 ] && killed=$((killed + 1))
  if [ -z "$rerun" ] || ! grep -q '^@@ /etc/' "$out/state"; then
    diffs="(the rerun did not finish)"
  elif cmp -s "$out/plain.state" "$out/state"; then
    diffs=
  else
    diffs=$(differing "$out/plain.state" "$out/state" | tr '\n' ' ')
  fi
  [ "$rerun" = "$plainStatus" ] || diffs="status ${rerun:-none} $diffs"
  others=$(misnamed "$out/state" | wc -l)
  if [ "$others" -gt 0 ]; then
    crossed=$((crossed + 1))
    diffs="$others-tasks-run-another-backup $diffs"
  fi
  seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
  spent=$(awk -v a="$spent" -v b="$seconds" 'BEGIN {print a + b}')
  if [ -n "$diffs" ]; then
    differ=$((differ + 1))
    dir=$out/run$i
    mkdir -p "$dir"
    mv "$out/state" "$dir/state"
    mv "$out/stderr" "$dir/stderr"
    cp "$out/status" "$dir/status"
    misnamed "$dir/state" > "$dir/misnamed"
    for path in $diffs; do
      case $path in /*) ;; *) continue ;; esac
      echo "$path" >> "$out/files"
      diff -u --label "never stopped: $path" --label "killed at $ms ms, run again: $path" \
        <(entry "$out/plain.state" "$path") <(entry "$dir/state" "$path") >> "$dir/diff" || true
    done
    printf 'run %3d  killed at %4d ms (status %s)  rerun status %s  %5.1f s  DIFFERS: %s\n' "$i" "$ms" "$kill" "$rerun" "$seconds" "$diffs"
  else
    printf 'run %3d  killed at %4d ms (status %s)  rerun status %s  %5.1f s  same\n' "$i" "$ms" "$kill" "$rerun" "$seconds"
  fi
done < "$out/delays"
rm -f "$out/raw" "$out/state" "$out/stderr" "$out/status"

echo
echo "== $phase at scale $scale, killed $from to $to ms in"
echo "reruns that differ from a run never stopped: $differ of $total (target 0); $killed of them were killed before their end"
echo "reruns that left backup tasks running another section's backup: $crossed of $total"
awk -v n="$total" -v s="$spent" 'BEGIN {if (n > 0) printf "one round (fresh sandbox, fixture, killed run, rerun, state) took %.1f s on average\n", s / n}'
if [ -s "$out/files" ]; then
  echo "differing files, by the number of reruns:"
  sort "$out/files" | uniq -c | sort -rn
  echo "diffs in $out/run*/diff"
fi
[ "$differ" -eq 0 ]
