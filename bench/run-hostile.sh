#!/usr/bin/env bash
# Runs every hostile-input case of bench/hostile_measure.cpp in a process of
# its own under a time limit (TIMEOUT seconds, 60 by default) and prints one
# line per case: name, seconds, peak RSS in MiB, what came out. A case that
# runs into the limit is killed and shown as "killed". BUILD names the build
# folder (default build-bench, configured with -DTVSHELF_BENCH=ON).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
limit=${TIMEOUT:-60}
if [[ ! -x $build/bench/hostile_measure ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_BENCH=ON -DTVSHELF_GUI=OFF -DTVSHELF_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target hostile_measure >/dev/null
fi
for name in ${CASES:-$("$build/bench/hostile_measure")}; do
  start=$(date +%s.%N)
  if ! out=$(timeout -s KILL "$limit" "$build/bench/hostile_measure" "$name"); then
    printf '%s killed after %.0f s\n' "$name" "$(echo "$(date +%s.%N) - $start" | bc)"
    rm -rf /tmp/tvshelf-hostile-*
  else
    echo "$out"
  fi
done
