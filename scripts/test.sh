#!/usr/bin/env bash
# Builds the project and runs every test, each in its own appliance sandbox (needs root).
#   scripts/test.sh             the normal build, in build/
#   scripts/test.sh --sanitize  with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DTARV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARV_BUILD_BENCH=OFF)
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/scripts/test.sh" "$@"
  fi
  echo "The tests must run as root: each one runs in private namespaces over a copy-on-write view of the machine's root." >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
ninja -C "$dir"
jobs=$(nproc)
cd "$dir" && ctest --output-on-failure -j "$jobs"
