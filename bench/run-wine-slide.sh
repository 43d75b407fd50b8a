#!/usr/bin/env bash
# The list's slide of the Linux program and of the Windows program under Wine,
# in the same run on the same virtual display: bench/README.md, "The slide
# under Wine". Builds the Linux viewer in Release into $BUILD (default
# build-slide-bench) and bench/slide_timer.c; the Windows viewer is taken
# from $WINDOWS_BUILD (default build-windows, made by scripts/windows build).
# The two programs take turns: $RUNS starts each (default 4), $SLIDES
# openings and closings per start (default 3), each slide timed by
# slide_timer from the click on the list link to the window's last change of
# width.
# Both show the demo catalogue. Prints a table of medians and spreads, then
# where the Windows program's steps go, from the times it writes with
# TVSHELF_STEP_TIMES set.
#   bench/run-wine-slide.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-slide-bench}
windows_build=${WINDOWS_BUILD:-$root/build-windows}
runs=${RUNS:-4} slides=${SLIDES:-3}

if [[ -z ${TVSHELF_SLIDE_BENCH_INNER:-} ]]; then
  "$root/scripts/deps" build run test bench windows
  [[ -x $windows_build/tvshelf.exe ]] || { echo "no $windows_build/tvshelf.exe: run scripts/windows build" >&2; exit 1; }
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVSHELF_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target tvshelf >/dev/null
  cc -O2 -Wall -Wextra -o "$build/slide_timer" "$root/bench/slide_timer.c" $(pkg-config --cflags --libs x11 xtst)
  export TVSHELF_SLIDE_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# The display's window manager and notification area, as the display tests
# start them.
fail() {
  echo "run-wine-slide: $*" >&2
  exit 1
}
TVSHELF_WINE=1
source "$root/tests/gui/common.sh"
start_wm
start_tray
export WINEPREFIX=$windows_build/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree= LC_ALL=ru_RU.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

results=$WORK/results
: >"$results"

echo "Run $(date -u '+%F %H:%M') UTC, $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."

# slides PROGRAM COMMAND...: one start, $slides openings and closings.
slides() {
  local name=$1 pid win="" i line
  shift
  # Each start in a fresh copy of the demo catalogue: nothing a previous one
  # left there counts.
  rm -rf "$WORK/catalogue"
  mkdir "$WORK/catalogue"
  cp -r "$root/demo/film" "$root/demo/media" "$WORK/catalogue/"
  # The Windows program writes its per-step times (the Linux one ignores the
  # variable); Wine's own messages are filtered out.
  (cd "$WORK/catalogue" && TVSHELF_STEP_TIMES=1 exec "$@" >/dev/null 2> >(grep --line-buffered '^tvshelf-step' >>"$WORK/steps.$name")) &
  pid=$!
  PIDS+=("$pid")
  for _ in $(seq 300); do
    if find_main_window "$pid"; then
      win=$WIN
      break
    fi
    sleep 0.1
  done
  [[ -n $win ]] || fail "$name: no window"
  sleep 5
  for ((i = 0; i < slides; i++)); do
    line=$("$build/slide_timer" "$win" 480 569 850) || fail "$name: the list did not open"
    echo "$name opening $line" >>"$results"
    sleep 1.5
    line=$("$build/slide_timer" "$win" 480 569 570) || fail "$name: the list did not close"
    echo "$name closing $line" >>"$results"
    sleep 1.5
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for ((r = 0; r < runs; r++)); do
  slides linux "$build/tvshelf"
  slides wine wine "$windows_build/tvshelf.exe"
done
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo

python3 - "$results" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
pauses = 71 * 8
target = {"opening": 850, "closing": 570}
def get(program, way):
    return [(float(r[2]), int(r[3]), int(r[4])) for r in rows if r[0] == program and r[1] == way]
print("| slide | program | median ms | ÷ 568 ms of pauses | min-max ms | distinct widths seen (median; the slide has 70) | ended short of the width | slides |")
print("|---|---|---:|---:|---|---:|---:|---:|")
medians = {}
for way in ("opening", "closing"):
    for program, label in (("linux", "Linux (GTK)"), ("wine", "Windows, under Wine")):
        got = get(program, way)
        ms = [m for m, _, _ in got]
        med = statistics.median(ms)
        medians[program, way] = med
        short = sum(1 for _, _, w in got if w != target[way])
        print(f"| {way} | {label} | {med:.0f} | {med / pauses:.2f}× | {min(ms):.0f}-{max(ms):.0f} |"
              f" {statistics.median(s for _, s, _ in got):.0f} | {short} | {len(got)} |")
print()
for way in ("opening", "closing"):
    print(f"Wine ÷ Linux, {way}: {medians['wine', way] / medians['linux', way]:.2f}×.  ")
EOF

# Where a step of the Windows program's slide goes, from its own times:
# the resize request (SetWindowPos), the ten event fetches, the handling of
# what they left queued, the painting, and the rest of the pause.
[[ -s $WORK/steps.wine ]] || exit 0
echo
python3 - "$WORK/steps.wine" <<'EOF'
import statistics, sys
times = [(float(l.split()[1]) * 1e3, l.split()[2]) for l in open(sys.argv[1])]
order = ["asked", "resized", "fetched", "handled", "painted", "paused"]
names = ["resize request (SetWindowPos)", "ten event fetches", "queued messages handled", "painting", "rest of the pause"]
parts = [[] for _ in names]
steps = []
for i in range(len(times) - len(order)):
    if [m for _, m in times[i:i + len(order)]] != order:
        continue
    for k in range(len(names)):
        parts[k].append(times[i + k + 1][0] - times[i + k][0])
    if times[i + len(order)][1] == "asked":
        steps.append(times[i + len(order)][0] - times[i][0])
print("| part of a step, Windows program under Wine | median ms | mean ms | 90th percentile ms |")
print("|---|---:|---:|---:|")
for name, values in list(zip(names, parts)) + [("whole step, request to next request", steps)]:
    values.sort()
    print(f"| {name} | {statistics.median(values):.2f} | {statistics.mean(values):.2f} | {values[int(len(values) * 0.9)]:.2f} |")
print(f"\n{len(steps)} steps.")
EOF
