#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (run as root).
set -euo pipefail

# The development packages also ship the static archives the updater is linked from
# (ICU with its data, libxml2, SQLite, zlib, liblzma, libcrypt; build-essential brings
# the C++ runtime's and libgcc's). icu-devtools cuts the ICU data items the updater
# links out of ICU's complete data.
packages=(
  build-essential cmake ninja-build pkg-config mold
  libicu-dev icu-devtools libxml2-dev libsqlite3-dev zlib1g-dev liblzma-dev libdb1-compat libcrypt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xz-utils e2fsprogs dosfstools fusefat ntfs-3g sqlite3 util-linux iproute2 procps lvm2 tzdata samba-common-bin python3-samba
  libkrb5-dev krb5-user nfs-kernel-server cron
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "install-deps: could not install: ${missing[*]}" >&2
    exit 1
  fi
  rm -f "$log"
fi
