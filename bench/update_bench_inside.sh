#!/usr/bin/env bash
# Runs inside the sandbox for bench/update_bench.sh: lays out the sample appliance and
# patch, then times one side on it and prints "RESULT <side> <seconds> <peak KB> <status>".
#   update_bench_inside.sh updater|raw UPDATER_BINARY PEAK_BINARY ARCHIVE_MB
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
side=$1 updater_bin=$2 peak=$3 archive_mb=$4

cleanup() {
  umount /tmp/bootmnt /tmpRoot /volume1 2>/dev/null
  while read -r dev; do losetup -d "$dev" 2>/dev/null; done < /run/sample-loops
}
trap cleanup EXIT

bash "$here/../scripts/sample/make-appliance.sh" "$updater_bin" "$archive_mb" >/dev/null || exit 1
sync

patch=/volume1/upd@te
case $side in
  updater)
    result=$("$peak" "$patch/updater")
    ;;
  raw)
    # Only the raw work of an update on the same files: the images onto the boot partition,
    # their checksums, the root archive decompressed onto the volume, the packages moved.
    cat > /run/raw-update.sh <<RAW
set -e
cd '$patch'
mount /dev/tarvboot2 /tmp/bootmnt
cp zImage rd.gz grub_cksum.tarv checksum.tarv /tmp/bootmnt/
sync
umount /tmp/bootmnt
mount -o ro /dev/tarvboot2 /tmp/bootmnt
cksum /tmp/bootmnt/zImage /tmp/bootmnt/rd.gz /tmp/bootmnt/grub_cksum.tarv
umount /tmp/bootmnt
xz -cd hda1.tgz > /volume1/TarvUpgrade.tar
mv packages /volume1/TarvUpgradePackages
mv indexdb.tgz /volume1/TarvUpgradeIndexdb.tgz
RAW
    result=$("$peak" bash /run/raw-update.sh)
    ;;
  *)
    echo "unknown side: $side" >&2
    exit 2
    ;;
esac
echo "RESULT $side $result"
if [ "$side" = updater ] && [ "${result##* }" != 0 ]; then
  echo "== /var/log/tarvupdate.log"
  cat /var/log/tarvupdate.log 2>/dev/null
  echo "== syslog"
  sed 's/^<[0-9]*>//' /var/log/sandbox.syslog 2>/dev/null | tail -n 20
fi
