#!/usr/bin/env bash
# Builds the updater and runs a sample update inside the appliance sandbox (needs root):
# it shows the progress records as a watcher polls them, then the update log.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/scripts/sample-update.sh" "$@"
  fi
  echo "The sample update must run as root: it runs inside private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build updater tarv-sandbox >/dev/null
exec build/tests/tarv-sandbox --bind "$PWD" -- bash scripts/sample/appliance.sh "$PWD/build/updater/updater"
