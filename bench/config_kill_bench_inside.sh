#!/usr/bin/env bash
# Runs inside the sandbox for bench/config_kill_bench.sh: lays the appliance's configuration
# at the given scale, runs the configuration upgrade of one boot phase, and prints what it
# left (tarv-bench-state) after "STATE":
#   plain             one run, never stopped
#   kill MS           one run killed with SIGKILL MS milliseconds after its start, then a
#                     second run to its end; prints "KILL <status of the first run>" first
#
#   config_kill_bench_inside.sh BUILD_DIR SCALE EVENT plain|kill [MS]
set -uo pipefail
build=$1 scale=$2 event=$3 side=$4 ms=${5:-0}
version=/tmp/bench.version
updater=$build/updater/updater

shares=$(awk -v f="$scale" 'BEGIN {printf "%d", f * 1000 + 0.5}')
truncate -s $(( (shares / 128 + 64) ))M /tmp/volume1.img &&
  mkfs.ext4 -q -F -N $(( shares * 2 + 1024 )) /tmp/volume1.img &&
  loop=$(losetup -f --show /tmp/volume1.img) &&
  mkdir -p /volume1 && mount "$loop" /volume1 || { echo "config_kill_bench_inside: no volume at /volume1" >&2; exit 1; }
trap 'umount /volume1; losetup -d "$loop"' EXIT
"$build/bench/tarv-bench-appliance" --scale "$scale" --version-file "$version" || exit 1
sync

case $side in
  plain)
    "$updater" -c "$event" -p "$version" >/dev/null 2>&1
    echo "RUN $?"
    ;;
  kill)
    "$updater" -c "$event" -p "$version" >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v ms="$ms" 'BEGIN {printf "%.3f", ms / 1000}')"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    echo "KILL $?"
    "$updater" -c "$event" -p "$version" >/dev/null 2>&1
    echo "RUN $?"
    ;;
  *)
    echo "config_kill_bench_inside: plain or kill, not $side" >&2
    exit 2
    ;;
esac
echo STATE
# The volume's image is not the phase's configuration; the update log and syslog (under
# "/var/log") are left out with the rest of "/var".
"$build/bench/tarv-bench-state" --skip /tmp/volume1.img /etc /usr/tarv /tmp /volume1
