#!/usr/bin/env bash
# Regenerates tables 2-4 of bench/README.md: builds the viewer in Release with
# -DTVSHELF_TIMESTAMPS=ON into $BUILD (default build-gui-bench), the X observers
# (bench/xlaunch.c, tests/gui/damage_probe.c) and the peers (bench/gui_peers.c), makes the two JPEG
# stills once, then runs bench/gui_bench.py under Xvfb with openbox and trayer
# and prints the tables (also kept in $BUILD/gui-results.md).
#   bench/run-gui.sh [startup] [click] [slide]    RUNS=12 CLICKS=8
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-gui-bench}

if [[ -z ${TVSHELF_GUI_BENCH_INNER:-} ]]; then
  "$root/scripts/deps" build run test bench
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_TIMESTAMPS=ON -DTVSHELF_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target tvshelf >/dev/null
  cc -O2 -Wall -Wextra -o "$build/xlaunch" "$root/bench/xlaunch.c" $(pkg-config --cflags --libs x11)
  cc -O2 -Wall -Wextra -o "$build/gui_peers" "$root/bench/gui_peers.c" $(pkg-config --cflags --libs gtk+-3.0)
  cc -O2 -Wall -Wextra -o "$build/damage_probe" "$root/tests/gui/damage_probe.c" $(pkg-config --cflags --libs x11 xdamage)
  # Photo-like stills (a seeded plasma), so that decoding does real work.
  [[ -s $build/still-640x360.jpg ]] ||
    convert -seed 8 -size 640x360 plasma:fractal -quality 90 "$build/still-640x360.jpg"
  [[ -s $build/still-1920x1080.jpg ]] ||
    convert -seed 8 -size 1920x1080 plasma:fractal -quality 90 "$build/still-1920x1080.jpg"
  export TVSHELF_GUI_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$root/scripts/lib/display.sh"
trap stop_display EXIT
start_wm
start_tray
sleep 0.5
echo "Run $(date -u +%F), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
echo
python3 "$root/bench/gui_bench.py" "$build" "$@" | tee "$build/gui-results.md"
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
