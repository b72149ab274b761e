#!/usr/bin/env bash
# Runs inside the sandbox for bench/config_bench.sh: lays the appliance's configuration at
# the given scale, then does one thing on it and prints "RESULT <seconds> <peak KB> <status>":
#   updater EVENT   the configuration upgrade of one boot phase, `updater -c EVENT -p FILE`
#   raw EVENT LIST  the raw file work of that phase (tarv-bench-raw): each file named in LIST
#                   (the files the upgrade changed, made or removed) read and written once
#                   through a synced temporary file and a rename, the removed ones unlinked
#   touched EVENT   the upgrade, then prints the files it changed, made or removed, one a line
# and for bench/config_kill_bench.sh, printing "RUN <status> <milliseconds>" of the last run,
# then "STATE" and what the run
# left in the configuration's folders (tarv-bench-state):
#   plain EVENT     the upgrade, never stopped
#   kill EVENT MS   the upgrade killed with SIGKILL MS milliseconds after its start ("KILL
#                   <status>" tells whether it had ended first), then run again to its end
#
#   config_bench_inside.sh BUILD_DIR SCALE updater|raw|touched|plain|kill EVENT [LIST|MS]
set -uo pipefail
build=$1 scale=$2 side=$3 event=$4 list=${5:-}
version=/tmp/bench.version
dirs=(/etc /usr/tarv /tmp /var/log /volume1)

# The shares' volume: a real ext4 file system on a loop device at "/volume1", with an
# inode for every share folder.
shares=$(awk -v f="$scale" 'BEGIN {printf "%d", f * 1000 + 0.5}')
truncate -s $(( (shares / 128 + 64) ))M /tmp/volume1.img &&
  mkfs.ext4 -q -F -N $(( shares * 2 + 1024 )) /tmp/volume1.img &&
  loop=$(losetup -f --show /tmp/volume1.img) &&
  mkdir -p /volume1 && mount "$loop" /volume1 || { echo "config_bench_inside: no volume at /volume1" >&2; exit 1; }
trap 'umount /volume1; losetup -d "$loop"' EXIT
"$build/bench/tarv-bench-appliance" --scale "$scale" --version-file "$version" || exit 1
sync

snapshot() { find "${dirs[@]}" -xdev -type f -printf '%p %i %s %T@\n' 2>/dev/null | sort; }

case $side in
  updater)
    echo "RESULT $("$build/bench/tarv-bench-peak" "$build/updater/updater" -c "$event" -p "$version")"
    ;;
  touched)
    before=$(snapshot)
    sleep 0.05
    "$build/updater/updater" -c "$event" -p "$version" >/dev/null 2>&1
    after=$(snapshot)
    # Changed or made: in the second listing with another inode, size or time; removed:
    # only in the first. The version file, the update log and the (empty) lock files are
    # not the phase's file work.
    { comm -13 <(echo "$before") <(echo "$after") | awk '{print "w " $1}'
      comm -23 <(awk '{print $1}' <<<"$before") <(awk '{print $1}' <<<"$after") | awk '{print "u " $1}'
    } | grep -v -e "^. $version\$" -e '^. /tmp/volume1\.img$' -e '^. /var/log/' -e '^. /tmp/update\.' -e '^. /tmp/lock/' | sort -u
    ;;
  raw)
    echo "RESULT $("$build/bench/tarv-bench-peak" "$build/bench/tarv-bench-raw" "$list")"
    ;;
  plain|kill)
    if [ "$side" = kill ]; then
      "$build/updater/updater" -c "$event" -p "$version" >/dev/null 2>&1 &
      pid=$!
      sleep "$(awk -v ms="$list" 'BEGIN {printf "%.3f", ms / 1000}')"
      kill -KILL "$pid" 2>/dev/null
      wait "$pid"
      echo "KILL $?"
    fi
    started=$(date +%s%N)
    "$build/updater/updater" -c "$event" -p "$version" >/dev/null 2>&1
    echo "RUN $? $(( ($(date +%s%N) - started) / 1000000 ))"
    echo STATE
    # The update log and syslog ("/var/log") and the volume's image are not the phase's
    # configuration.
    "$build/bench/tarv-bench-state" --skip /tmp/volume1.img /etc /usr/tarv /tmp /volume1
    ;;
esac
