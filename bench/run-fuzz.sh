#!/usr/bin/env bash
# Runs every libFuzzer target in turn (one at a time: the machine has two
# cores) for SECONDS each, starting from the seed corpus in
# tests/fuzz/corpus/<target>/ but writing new inputs only into a scratch
# corpus under $OUT (default /tmp/tvshelf-fuzz), so the seeds in the
# repository stay as they are. Crashes, hangs and leaks land in
# $OUT/<target>/artifacts/. Prints one summary line per target: executions per
# second and the coverage of the final status line.
#   bench/run-fuzz.sh [TARGET...]        SECONDS_EACH=600 BUILD=build-fuzz OUT=/tmp/tvshelf-fuzz
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-fuzz}
out=${OUT:-/tmp/tvshelf-fuzz}
seconds=${SECONDS_EACH:-600}
targets=("$@")
((${#targets[@]})) || targets=(fuzz_preference_file fuzz_listing fuzz_picture)

if [[ ! -x $build/fuzz_picture ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTVSHELF_FUZZ=ON -DTVSHELF_GUI=OFF -DTVSHELF_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 >/dev/null
fi

for t in "${targets[@]}"; do
  dir=$out/$t
  mkdir -p "$dir/corpus" "$dir/artifacts"
  status=0
  (cd "$dir" && "$build/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "$root/tests/fuzz/corpus/$t" >"$dir/log" 2>&1) || status=$?
  # The last status line: "#N DONE cov: C ft: F corp: ... exec/s: E ..."
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  time=$(grep -E '^#[0-9]+' "$dir/log" | tail -1 | sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p')
  artifacts=$(find "$dir/artifacts" -type f | wc -l)
  echo "$t: exit $status, runs ${runs:-?}, exec/s ${time:-?}, $(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*'), artifacts $artifacts" |
    tee -a "$out/summary"
done
