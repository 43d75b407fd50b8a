#!/usr/bin/env bash
# The position reports' cost while an episode plays (bench/README.md, 9):
# the viewer as shipped, whose web view reports where its video has got to,
# side by side with the same viewer built with -DTVSHELF_PLAYBACK_REPORTS=OFF,
# playing the same minute-long episode with sound (H.264 + AAC in MP4, added
# with tvshelf-add) in one run, RUNS times each in random interleaved order.
# Prints the CPU time of the viewer's process and of its web process per
# second of playing (also kept in $BUILD/playback-results.md).
#   bench/run-playback.sh        RUNS=5 SECONDS_PLAYED=20
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench-playback}

if [[ -z ${TVSHELF_PLAYBACK_BENCH_INNER:-} ]]; then
  "$root/scripts/deps" build run test bench
  for variant in reports plain; do
    flag=ON
    [[ $variant == plain ]] && flag=OFF
    cmake -S "$root" -B "$build/$variant" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_TESTS=OFF \
      -DTVSHELF_PLAYBACK_REPORTS=$flag >/dev/null
    cmake --build "$build/$variant" -j2 --target tvshelf tvshelf-add >/dev/null
  done
  # A minute of a moving picture with a tone, as an episode is kept, in the
  # series the viewer opens on.
  cat="$build/catalogue"
  if [[ ! -s $cat/111.htm ]]; then
    rm -rf "$cat" "$build/episodes"
    mkdir -p "$build/episodes" "$cat"
    gst-launch-1.0 -q mp4mux name=m ! filesink location="$build/episodes/01 Пилот.mp4" \
      videotestsrc pattern=ball num-buffers=1500 ! video/x-raw,width=640,height=360,framerate=25/1 ! \
      videoconvert ! x264enc speed-preset=veryfast key-int-max=50 ! m. \
      audiotestsrc wave=sine volume=0.3 num-buffers=2600 samplesperbuffer=1024 ! \
      audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_aac ! m.
    "$build/reports/tvshelf-add" --catalogue "$cat" --name "Звездные врата Вселенная сезон 1" "$build/episodes" >/dev/null
  fi
  export TVSHELF_PLAYBACK_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

source "$root/scripts/lib/display.sh"
WORK=$(mktemp -d)
trap 'stop_display; rm -rf "$WORK"' EXIT
start_wm
start_tray
# No sound server: the audio sink plays into nothing, as on a machine
# without one; the pictures still move by the audio clock.
mkdir -m 700 "$WORK/run"
printf 'autospawn = no\n' >"$WORK/client.conf"
export XDG_RUNTIME_DIR=$WORK/run PULSE_CLIENTCONFIG=$WORK/client.conf
unset PULSE_SERVER
echo "Run $(date -u '+%F %H:%M') UTC, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
echo
python3 "$root/bench/playback_cost.py" "$build" "$WORK" | tee "$build/playback-results.md"
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
