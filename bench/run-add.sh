#!/usr/bin/env bash
# tvshelf-add against ffmpegthumbnailer (-s 192 -t 33%), the usual tool for
# taking a still from a video, on the same files.
#
# Makes the clips once into $TVSHELF_BENCH_DATA (default build-bench/add-data):
# 1 minute of 1280x720 at 25 frames a second as H.264/MP4 and as VP8/WebM, and
# 45 minutes of the same as H.264/MP4, a key frame every 250 frames (x264's
# default). Then, for each clip, in REPS rounds (default 7) with the two tools
# interleaved:
#   - one episode: tvshelf-add on the clip alone (a fresh catalogue, stills,
#     poster, list, the check) against one ffmpegthumbnailer run;
#   - five and ten episodes: tvshelf-add on a folder of 5 (10) links to the
#     clip, against 5 (10) ffmpegthumbnailer runs one after the other; the
#     time is divided by the episodes.
# tvshelf-add runs as it does by default (its frames read on every core) and
# with --jobs 1 (one episode at a time), interleaved with the peer.
# Prints the medians of wall-clock and CPU (user + system) time as a table.
#   BUILD=build bench/run-add.sh     use an existing build's tvshelf-add
#   CLIPS=min45.mp4 REPS=3 ...     only some clips, fewer rounds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
data=${TVSHELF_BENCH_DATA:-$root/build-bench/add-data}
reps=${REPS:-7}

"$root/scripts/deps"
if [[ ! -x $build/tvshelf-add ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_GUI=OFF -DTVSHELF_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target tvshelf-add >/dev/null
fi
add=$build/tvshelf-add
mkdir -p "$data"

# One 10-second stretch (250 frames: one group of pictures) is encoded; the
# long clips repeat it without encoding again, through splitmuxsrc over links
# to it, so that a 45-minute clip takes seconds to make on a busy machine.
segment() {  # segment FILE ENCODER... : the 10-second stretch
  [[ -s $data/$1 ]] && return 0
  local file=$1
  shift
  echo "rendering $file..." >&2
  gst-launch-1.0 -q videotestsrc pattern=smpte horizontal-speed=3 num-buffers=250 ! \
    video/x-raw,width=1280,height=720,framerate=25/1 ! videoconvert ! "$@" ! filesink location="$data/$file.part"
  mv "$data/$file.part" "$data/$file"
}
repeat() {  # repeat SEGMENT COUNT OUT CAPS MUXER
  [[ -s $data/$3 ]] && return 0
  local parts=$data/parts-$3
  rm -rf "$parts" && mkdir "$parts"
  for ((i = 0; i < $2; i++)); do ln -s "$data/$1" "$parts/$(printf '%04d' "$i").${1##*.}"; done
  echo "joining $3 from $2 copies of $1..." >&2
  gst-launch-1.0 -q splitmuxsrc location="$parts/*.${1##*.}" ! "$4" ! "$5" ! filesink location="$data/$3.part"
  rm -rf "$parts"
  mv "$data/$3.part" "$data/$3"
}
segment seg.mp4 x264enc speed-preset=ultrafast bitrate=2500 key-int-max=250 ! mp4mux
segment seg.webm vp8enc deadline=1 cpu-used=8 target-bitrate=2500000 keyframe-max-dist=250 ! webmmux
h264=video/x-h264,stream-format=avc,alignment=au
repeat seg.mp4 6 min1.mp4 "$h264" mp4mux
repeat seg.webm 6 min1.webm video/x-vp8 webmmux
repeat seg.mp4 270 min45.mp4 "$h264" mp4mux

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds of wall-clock and CPU time of a command: "real cpu".
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' <<<"$t"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

thumbnail_all() { for f in "$@"; do ffmpegthumbnailer -i "$f" -o "$work/thumb.jpg" -s 192 -t 33%; done; }

add_folder() {  # add_folder FOLDER [OPTION...]: a fresh catalogue each time
  rm -rf "$work/cat" && mkdir "$work/cat"
  "$add" --catalogue "$work/cat" --name bench "$@"
  local status=$?
  ((status <= 1))
}

echo "$(nproc) CPUs; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; medians of $reps rounds; times per episode."
echo
printf '| clip | episodes | tvshelf-add wall | --jobs 1 wall | ffmpegthumbnailer wall | ÷ ffmpegthumbnailer | ÷ --jobs 1 | tvshelf-add CPU | --jobs 1 CPU | ffmpegthumbnailer CPU |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for clip in ${CLIPS:-min1.mp4 min1.webm min45.mp4}; do
  for n in 1 5 10; do
    rm -rf "$work/src" && mkdir "$work/src"
    files=()
    for ((k = 1; k <= n; k++)); do
      ln -s "$data/$clip" "$work/src/$(printf '%02d' "$k").${clip##*.}"
      files+=("$work/src/$(printf '%02d' "$k").${clip##*.}")
    done
    cat "$data/$clip" >/dev/null  # into the page cache
    add_folder "$work/src" >/dev/null 2>&1 || { echo "tvshelf-add failed on $clip" >&2; exit 1; }
    thumbnail_all "${files[@]}" || { echo "ffmpegthumbnailer failed on $clip" >&2; exit 1; }
    : >"$work/a" && : >"$work/s" && : >"$work/t"
    for ((r = 0; r < reps; r++)); do
      if ((r % 2)); then
        measure thumbnail_all "${files[@]}" >>"$work/t"
        measure add_folder "$work/src" --jobs 1 >>"$work/s"
        measure add_folder "$work/src" >>"$work/a"
      else
        measure add_folder "$work/src" >>"$work/a"
        measure add_folder "$work/src" --jobs 1 >>"$work/s"
        measure thumbnail_all "${files[@]}" >>"$work/t"
      fi
    done
    aw=$(cut -d' ' -f1 "$work/a" | median) ac=$(cut -d' ' -f2 "$work/a" | median)
    sw=$(cut -d' ' -f1 "$work/s" | median) sc=$(cut -d' ' -f2 "$work/s" | median)
    tw=$(cut -d' ' -f1 "$work/t" | median) tc=$(cut -d' ' -f2 "$work/t" | median)
    awk -v c="$clip" -v n="$n" -v aw="$aw" -v ac="$ac" -v sw="$sw" -v sc="$sc" -v tw="$tw" -v tc="$tc" 'BEGIN {
      printf "| %s | %d | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.3f s | %.3f s | %.3f s |\n",
        c, n, aw / n, sw / n, tw / n, aw / tw, aw / sw, ac / n, sc / n, tc / n }'
  done
done
