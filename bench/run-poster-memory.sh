#!/usr/bin/env bash
# Peak memory of the web process for hostile posters (bench/README.md,
# "Hostile posters"), under Xvfb with openbox: TVSHELF=path (default
# build/tvshelf) SECONDS_EACH=8 bench/run-poster-memory.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z ${TVSHELF_POSTER_BENCH_INNER:-} ]]; then
  export TVSHELF=${TVSHELF:-$root/build/tvshelf} TVSHELF_POSTER_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
source "$root/scripts/lib/display.sh"
trap stop_display EXIT
start_wm
python3 "$root/bench/poster_memory.py" "$TVSHELF"
