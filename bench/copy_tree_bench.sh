#!/usr/bin/env bash
# Times the folder-tree copy of 20,000 files in 2,000 folders, without and with metadata
# folders ("@eaDir" streams beside every file and folder), on a tmpfs inside the appliance
# sandbox. Each binary given is a build of tarv-bench-copy-tree (default: the one this
# script builds in build-release with Release flags); the binaries and the two kinds of tree
# alternate run by run. Prints every run and then per binary and kind the median seconds of
# the copy itself (the tree's layout is not timed). The ACL tool that each new "@eaDir" runs
# is a stand-in that does nothing.
#
#   bench/copy_tree_bench.sh [--runs N] [--folders N] [--files-per-folder N] [BINARY...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    exec sudo bash "$PWD/bench/copy_tree_bench.sh" "$@"
  fi
  echo "The copy benchmark must run as root: each run is an appliance inside private namespaces." >&2
  exit 1
fi

runs=5
folders=2000
files=10
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift ;;
    --folders) folders=$2; shift ;;
    --files-per-folder) files=$2; shift ;;
    --*) echo "usage: bench/copy_tree_bench.sh [--runs N] [--folders N] [--files-per-folder N] [BINARY...]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done

sandbox=${TARV_SANDBOX:-build/tests/tarv-sandbox}
if [ ! -x "$sandbox" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  ninja -C build tarv-sandbox >/dev/null
fi
if [ $# -eq 0 ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARV_BUILD_TESTS=OFF >/dev/null
  ninja -C build-release tarv-bench-copy-tree >/dev/null
  set -- build-release/bench/tarv-bench-copy-tree
fi
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
binds=()
for b in "${binaries[@]}"; do binds+=(--bind "$(dirname "$b")"); done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A times
for run in $(seq 1 "$runs"); do
  for meta in "" --meta; do
    for b in "${binaries[@]}"; do
      # The platform's ACL tool is missing in the sandbox: a stand-in that does nothing runs.
      out=$("$sandbox" "${binds[@]}" -- /bin/sh -c '
              mkdir -p /usr/tarv/bin && printf "#!/bin/sh\nexit 0\n" > /usr/tarv/bin/tarvacltool &&
              chmod 755 /usr/tarv/bin/tarvacltool && exec "$@"' sh \
              "$b" --folders "$folders" --files-per-folder "$files" $meta 2>&1) || true
      line=$(grep '^RESULT ' <<<"$out" || true)
      if [ -z "$line" ]; then
        echo "$out" >&2
        echo "copy_tree_bench: $b ${meta:-without metadata} did not finish" >&2
        exit 1
      fi
      read -r _ _ count withMeta seconds <<<"$line"
      printf 'run %d  %s  metadata %d  %d files  %8.3f s\n' "$run" "$b" "$withMeta" "$count" "$seconds"
      times["$b $withMeta"]="${times["$b $withMeta"]:-} $seconds"
    done
  done
done

echo
echo "== folder-tree copy of $((folders * files)) files in $folders folders, medians of $runs runs"
for withMeta in 0 1; do
  for b in "${binaries[@]}"; do
    t=$(tr ' ' '\n' <<<"${times["$b $withMeta"]}" | grep . | median)
    printf 'metadata %d  %8.3f s  %s\n' "$withMeta" "$t" "$b"
  done
done
