#!/usr/bin/env bash
# Regenerates the reader and catalogue-scale tables of bench/README.md:
# builds the benchmarks (Release), generates the data once into
# $TVSHELF_BENCH_DATA (default build-bench/bench-data; about 300 MB and
# 11,100 small files), runs every benchmark REPS times in random interleaved
# order after a warm-up and prints the tables of medians to stdout (also kept in
# $BUILD/bench-results.md). The differential checks run before any timing and
# stop the script when a reader disagrees.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${TVSHELF_BENCH_DATA:-$build/bench-data}
reps=${REPS:-5}
export TVSHELF_BENCH_DATA=$data

"$root/scripts/deps" build bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_BENCH=ON -DTVSHELF_GUI=OFF -DTVSHELF_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target reader_bench catalogue_bench >/dev/null
mkdir -p "$data"

common=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
        --benchmark_min_warmup_time=0.5 --benchmark_min_time=1 --benchmark_out_format=json)
"$build/bench/reader_bench" "${common[@]}" --benchmark_out="$build/reader.json" >/dev/null
"$build/bench/catalogue_bench" "${common[@]}" --benchmark_out="$build/catalogue.json" >/dev/null
python3 "$root/bench/table.py" "$build/reader.json" "$build/catalogue.json" | tee "$build/bench-results.md"
