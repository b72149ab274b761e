#!/usr/bin/env bash
# Runs inside the sandbox: lays out the sample appliance and patch, starts the updater from
# the patch directory and polls the progress record the way the management interface does.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
updater_bin=$1

cleanup() {
  umount /tmp/bootmnt /tmpRoot /volume1 2>/dev/null
  while read -r dev; do losetup -d "$dev" 2>/dev/null; done < /run/sample-loops
}
trap cleanup EXIT

bash "$here/make-appliance.sh" "$updater_bin" || exit 1

echo "== updater started from /volume1/upd@te"
/volume1/upd@te/updater &
pid=$!

last=""
show() {
  # A watcher reads the record up to its second colon.
  local rec
  rec=$(cut -d: -f1,2 /tmp/update.progress 2>/dev/null)
  if [ -n "$rec" ] && [ "$rec" != "$last" ]; then
    echo "progress  $rec"
    last=$rec
  fi
}
while kill -0 "$pid" 2>/dev/null; do
  show
  sleep 0.05
done
wait "$pid"
status=$?
show

echo "== exit status $status"
echo "== /var/log/tarvupdate.log"
cat /var/log/tarvupdate.log
echo "== staged on /volume1"
ls -l /volume1 | grep -i tarv
echo "== boot partition's manifest"
mount -o ro /dev/tarvboot2 /tmp/bootmnt 2>/dev/null && cat /tmp/bootmnt/checksum.tarv && umount /tmp/bootmnt
echo "== syslog"
sed 's/^<[0-9]*>//' /var/log/sandbox.syslog 2>/dev/null
exit "$status"
