#!/bin/bash
# Runs one fuzz target inside the appliance sandbox (some write fixed system paths):
#   bash tests/fuzz/run.sh fuzz_hash -runs=10000000
# Needs the fuzz build (build-fuzz) and the normal build's sandbox (build).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
name=$1
shift
sandbox=${TARV_SANDBOX:-$src/build/tests/tarv-sandbox}
fuzzbuild=${TARV_FUZZ_BUILD:-$src/build-fuzz}
# New inputs go to a scratch corpus in the sandbox's /tmp; the seeds stay as they are. The
# sandbox's /tmp goes with it, so a crash input is printed (Base64) before it ends.
exec "$sandbox" --bind "$src" --bind "$fuzzbuild" -- /bin/sh -c \
    'mkdir -p /tmp/corpus; "$@" /tmp/corpus; rc=$?
     for f in /tmp/crash-* /tmp/leak-* /tmp/timeout-* /tmp/oom-*; do
         [ -f "$f" ] && echo "artifact $(basename "$f"): $(base64 -w0 "$f")"
     done
     exit $rc' sh \
    "$fuzzbuild/tests/fuzz/$name" -artifact_prefix=/tmp/ -print_final_stats=1 "$@" "$src/tests/fuzz/corpus/$name"
