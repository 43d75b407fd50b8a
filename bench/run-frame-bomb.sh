#!/usr/bin/env bash
# tvshelf-add on a few kilobytes of Motion JPEG in AVI whose frames claim
# 30000 x 30000 (the container says 16 x 16): wall time and peak RSS of a
# dry run (which only recognises the file) and of a real one, for each
# tvshelf-add given (default: build/tvshelf-add), side by side.
#   bench/run-frame-bomb.sh [TVSHELF-ADD ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,width=16,height=16,framerate=10/1 ! jpegenc ! avimux ! \
  filesink location="$work/b.avi"
python3 - "$work/b.avi" "$work/src/bomb.avi" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
head = b'\xff\xc0\x00\x11\x08\x00\x10\x00\x10'
i = d.find(head)
while i >= 0:
    d[i + 5:i + 9] = b'\x75\x30\x75\x30'
    i = d.find(head, i + 1)
open(sys.argv[2], 'wb').write(d)
PY
echo "file: $(stat -c %s "$work/src/bomb.avi") bytes"
for add in "${@:-$root/build/tvshelf-add}"; do
  for mode in --dry-run ""; do
    rm -rf "$work/cat" && mkdir "$work/cat"
    /usr/bin/time -f '%e s, peak %M KiB' -o "$work/time" "$add" $mode --catalogue "$work/cat" --name Bomb "$work/src" \
      >"$work/out" 2>&1 || true
    printf '%s %-9s %s | %s\n' "$add" "${mode:-(write)}" "$(tail -1 "$work/time")" "$(grep -m1 'bomb.avi' "$work/out" || true)"
  done
done
