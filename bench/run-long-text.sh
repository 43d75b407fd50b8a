#!/usr/bin/env bash
# The clicks with very long texts (bench/README.md, "Long texts"): builds the
# viewer in Release with -DTVSHELF_TIMESTAMPS=ON into $BUILD (default
# build-gui-bench), then runs bench/long_text_bench.py under Xvfb with
# openbox for a series name of NAME_MB and a description of DESC_MB megabytes.
#   NAME_MB=100 DESC_MB=10 CLICKS=3 bench/run-long-text.sh
# TVSHELF=path runs another build of the viewer instead (one of an older
# commit, for the figures before).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-gui-bench}

if [[ -z ${TVSHELF_LONG_BENCH_INNER:-} ]]; then
  if [[ -z ${TVSHELF:-} ]]; then
    "$root/scripts/deps"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_TIMESTAMPS=ON -DTVSHELF_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target tvshelf >/dev/null
    export TVSHELF=$build/tvshelf
  fi
  export TVSHELF_LONG_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$root/scripts/lib/display.sh"
trap stop_display EXIT
start_wm
echo "Run $(date -u +%F), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
python3 "$root/bench/long_text_bench.py" "$TVSHELF" "${NAME_MB:-100}" "${DESC_MB:-10}"
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
