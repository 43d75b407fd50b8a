#!/bin/sh
# Peak memory of tvshelf-check on a catalogue whose series list names many
# series and nothing else (no series files: two problems per series, so the
# report is about 20 times the list). The list is generated into a temporary
# folder under $TMPDIR and deleted afterwards; the report goes to /dev/null
# and only its line count is kept.
# Usage: bench/check_memory.sh [path/to/tvshelf-check] [list size in MB]
# Prints: list bytes, names, wall s, CPU s, peak RSS MiB, exit status, report lines.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
check=${1:-$here/build/tvshelf-check}
megabytes=${2:-50}
[ -x "$check" ] || { echo "no tvshelf-check at $check (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tvshelf-check-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/film"
names=$(python3 - "$work/film" "$megabytes" <<'PY'
import os, sys
folder, megabytes = sys.argv[1], int(sys.argv[2])
limit = megabytes * 1000 * 1000
names = 0
with open(os.path.join(folder, 'список_фильмов.txt'), 'wb') as f:
    f.write('[список фильмов]\r\n'.encode('cp1251'))
    size = 0
    while size < limit:
        line = ('Название %d=Сериал номер %d\r\n' % (names, names)).encode('cp1251')
        f.write(line)
        size += len(line)
        names += 1
print(names)
PY
)
bytes=$(wc -c <"$work/film/список_фильмов.txt")
/usr/bin/time -f '%e %U %S %M' -o "$work/time" \
  sh -c '{ "$1" "$2"; echo $? >"$4"; } | wc -l >"$3"' sh "$check" "$work" "$work/lines" "$work/status"
read -r wall user sys rss <"$work/time"
echo "$bytes $names $wall $(echo "$user + $sys" | bc) $((rss / 1024)) $(cat "$work/status") $(cat "$work/lines")"
