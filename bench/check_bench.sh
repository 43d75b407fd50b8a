#!/bin/sh
# Times tvshelf-check on a generated catalogue of 1,000 series with 20
# episodes each: settings files, posters and a small JPEG still per episode.
# Usage: bench/check_bench.sh [path/to/tvshelf-check] [series] [episodes] [still.jpg]
# (the default still is a tiny JPEG from the test data)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
check=${1:-$here/build/tvshelf-check}
series=${2:-1000}
episodes=${3:-20}
still=${4:-$here/tests/data/pictures/rgb.jpg}
[ -x "$check" ] || { echo "no tvshelf-check at $check (build it first)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tvshelf-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

python3 - "$work" "$series" "$episodes" "$here/tests/data/pictures" "$still" <<'PY'
import os, sys
root, series, episodes, pictures = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
still = open(sys.argv[5], 'rb').read()
poster = open(os.path.join(pictures, 'rgb.png'), 'rb').read()
film = os.path.join(root, 'film')
os.makedirs(film)
names = ['Звездные врата Вселенная сезон 1'] + ['Сериал номер %d' % i for i in range(1, series)]
with open(os.path.join(film, 'список_фильмов.txt'), 'wb') as f:
    f.write('[список фильмов]\r\n'.encode('cp1251'))
    for i, n in enumerate(names):
        f.write(('Название %d=%s\r\n' % (i, n)).encode('cp1251'))
for n in names:
    folder = os.path.join(film, n, n)
    os.makedirs(folder)
    lines = ['[%s]' % n]
    lines += ['%d=%d серия: название эпизода' % (k, k + 1) for k in range(episodes)]
    lines += ['[Series]'] + ['%d=http://localhost/video/%d.webm' % (k, k) for k in range(episodes)]
    lines += ['[описание]'] + ['%d=Описание серии %d в одну строку текста.' % (k, k) for k in range(1, episodes + 1)]
    with open(os.path.join(film, n, n + '.txt'), 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode('cp1251'))
    with open(os.path.join(film, n + '.png'), 'wb') as f:
        f.write(poster)
    for k in range(1, episodes + 1):
        with open(os.path.join(folder, '%d.jpg' % k), 'wb') as f:
            f.write(still)
PY

echo "catalogue: $series series x $episodes episodes in $work"
start=$(date +%s.%N)
status=0
"$check" "$work" >"$work/report.txt" || status=$?
end=$(date +%s.%N)
tail -n 1 "$work/report.txt"
echo "exit status: $status"
python3 -c "import sys; print('tvshelf-check: %.2f s' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end"
