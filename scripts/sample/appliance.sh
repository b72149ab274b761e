#!/usr/bin/env bash
# Runs inside the sandbox: lays out a sample appliance, starts the updater from its patch
# directory and polls the progress record the way the management interface does.
set -uo pipefail
updater_bin=$1

touch /initrd                      # an installed system, not the installer
mkdir -p /volume1/upd@te
cp "$updater_bin" /volume1/upd@te/updater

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
echo "== syslog"
cat /var/log/sandbox.syslog 2>/dev/null | sed 's/^<[0-9]*>//'
exit "$status"
