#!/usr/bin/env bash
# Runs inside the sandbox for bench/update_bench.sh: lays out the sample appliance and
# patch, then times one side on it and prints
#   "RESULT <side> <seconds> <peak KB> <status> <seconds in the fixed pauses> <pauses>".
#   update_bench_inside.sh updater|raw UPDATER_BINARY PEAK_BINARY PAUSE_LIBRARY ARCHIVE_MB
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
side=$1 updater_bin=$2 peak=$3 pause_lib=$4 archive_mb=$5

cleanup() {
  umount /tmp/bootmnt /tmpRoot /volume1 2>/dev/null
  while read -r dev; do losetup -d "$dev" 2>/dev/null; done < /run/sample-loops
}
trap cleanup EXIT

bash "$here/../scripts/sample/make-appliance.sh" "$updater_bin" "$archive_mb" >/dev/null || exit 1
sync

patch=/volume1/upd@te
pauses=/run/bench-pauses
: > "$pauses"
case $side in
  updater)
    # The preloaded library logs each sleep() the updater makes, with the time it took.
    result=$("$peak" env LD_PRELOAD="$pause_lib" TARV_BENCH_PAUSE_LOG="$pauses" "$patch/updater")
    ;;
  raw)
    # The work of the update on the same files with the same tools, done plainly: each tool
    # once over all its files where the update starts it once per file, and no pauses.
    cat > /run/raw-update.sh <<RAW
set -e
cd '$patch'
boot='zImage rd.gz grub_cksum.tarv hda1.tgz updater VERSION'
# The boot partition: the backup of its current images onto the volume, the new images
# with the manifest lines that name them, the sync.
mount /dev/tarvboot2 /tmp/bootmnt
mkdir -p /volume1/wsbyv@jifh
cp -f /tmp/bootmnt/zImage /tmp/bootmnt/rd.gz /tmp/bootmnt/grub_cksum.tarv /tmp/bootmnt/checksum.tarv /volume1/wsbyv@jifh/
grep -i -e zImage -e rd.gz -e grub_cksum.tarv -e hda1.tgz -e updater -e VERSION checksum.tarv > /run/raw-manifest
cp -f \$boot /tmp/bootmnt/
cp -f /run/raw-manifest /tmp/bootmnt/checksum.tarv
sync
umount /tmp/bootmnt
# The read-back from a fresh mount.
mount /dev/tarvboot2 /tmp/bootmnt
(cd /tmp/bootmnt && cksum -o 3 \$boot)
umount /tmp/bootmnt
# The BIOS: both ROM ids, the flash.
./afulnx_64 /s
./afulnx_64 bios.ROM /u
./afulnx_64 bios.ROM /p /b /n /c /x /Q
# The root archive and the packages onto the volume.
xz -cd hda1.tgz > /volume1/TarvUpgrade.tar
mv -f packages /volume1/TarvUpgradePackages
mv -f indexdb.tgz /volume1/TarvUpgradeIndexdb.tgz
# The system-migration copy onto the system partition.
mkdir -p /tmpRoot
mount /dev/md0 /tmpRoot
mkdir -p /tmpRoot/.tarv/patch
cp -f zImage rd.gz grub_cksum.tarv updater VERSION bios.ROM afulnx_64 amifldrv_mod64_2_6_32.o amifldrv_mod64_3_2_11.o amifldrv_mod64.o /tmpRoot/.tarv/patch/
umount /tmpRoot
rm -rf /volume1/wsbyv@jifh
RAW
    result=$("$peak" bash /run/raw-update.sh)
    ;;
  *)
    echo "unknown side: $side" >&2
    exit 2
    ;;
esac
# The two fixed pauses are the updater's 5-second sleeps.
read -r paused count < <(awk '$1 == 5 {s += $2; n++} END {printf "%.3f %d\n", s, n}' "$pauses")
echo "RESULT $side $result $paused $count"
status=$(awk '{print $3}' <<<"$result")
if [ "$status" != 0 ]; then
  echo "== /var/log/tarvupdate.log"
  cat /var/log/tarvupdate.log 2>/dev/null
  echo "== syslog"
  sed 's/^<[0-9]*>//' /var/log/sandbox.syslog 2>/dev/null | tail -n 20
fi
