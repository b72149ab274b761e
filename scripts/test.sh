#!/usr/bin/env bash
# Builds the project and runs every test, each in its own appliance sandbox (needs root).
#   scripts/test.sh               the normal build, in build/
#   scripts/test.sh --sanitize    with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   ... --build-only              builds the tests without running them
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
# Line tables only: enough for a backtrace, and a fraction of the compile and link time.
flags=(-DTARV_DEBUG_LEVEL=-g1)
run=yes
for arg in "$@"; do
  case "$arg" in
    --sanitize)
      dir=build-asan
      flags+=(-DTARV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARV_BUILD_BENCH=OFF) ;;
    --build-only) run=no ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--build-only]" >&2; exit 2 ;;
  esac
done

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
[ "$run" = yes ] || exit 0
# Twice as many tests as cores: many of them spend most of their time waiting on a
# lock, a pause or a program of their own, and CTest starts the longest first.
jobs=$(( $(nproc) * 2 ))
cd "$dir" && ctest --output-on-failure -j "$jobs"
