#!/usr/bin/env bash
# The playback store's share of the start (bench/README.md, 7): opening the
# store and reading one series' marks, with 100,000 episodes against an
# empty store, in one run. Builds store_bench (Release) into $BUILD (default
# build-bench/), makes the two stores once in $TVSHELF_BENCH_DATA (default
# $BUILD/bench-data; about 25 MB, a minute or two), checks that they read back
# what was recorded, runs both REPS times in random interleaved order after a
# warm-up and prints the table of medians (also kept in
# $BUILD/store-results.md).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${TVSHELF_BENCH_DATA:-$build/bench-data}
reps=${REPS:-5}
export TVSHELF_BENCH_DATA=$data

"$root/scripts/deps" build bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_BENCH=ON -DTVSHELF_GUI=OFF -DTVSHELF_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target store_bench >/dev/null
mkdir -p "$data"

"$build/bench/store_bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_min_warmup_time=0.5 --benchmark_min_time=1 --benchmark_out_format=json \
  --benchmark_out="$build/store.json" >/dev/null
python3 - "$build/store.json" <<'PY' | tee "$build/store-results.md"
import json, sys
data = json.load(open(sys.argv[1]))
m = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        m[b["run_name"].removesuffix("/real_time")] = b
c = data["context"]
print(f"Run {c['date']} on {c['num_cpus']} CPUs at {c['mhz_per_cpu']} MHz, load average "
      f"{', '.join(f'{x:.1f}' for x in c.get('load_avg', []))}; medians of {sys.argv[1] and max(b.get('repetitions', 0) for b in m.values())} repetitions.\n")
print("| store | file MB | wall µs | CPU µs | ÷ empty (wall / CPU) |")
print("|---|---:|---:|---:|---:|")
empty = m["store-start/empty"]
for name in ("empty", "100000"):
    b = m[f"store-start/{name}"]
    ratio = "" if name == "empty" else f"{b['real_time'] / empty['real_time']:.2f}× / {b['cpu_time'] / empty['cpu_time']:.2f}×"
    print(f"| {name} | {b.get('file_bytes', 0) / 1e6:.1f} | {b['real_time']:.0f} | {b['cpu_time']:.0f} | {ratio} |")
PY
