# Helpers of the display tests, sourced by each script. The script runs under
# xvfb-run, so DISPLAY is set; everything started here is ended on exit.
PROBE=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fail() {
  echo "FAIL: $*" >&2
  [[ -f $WORK/err ]] && { echo "--- probe errors:" >&2; tail -20 "$WORK/err" >&2; }
  if [[ -f $WORK/out ]]; then
    echo "--- probe output:" >&2
    cat "$WORK/out" >&2
  fi
  exit 1
}

# Starts the probe with a command pipe on its standard input.
start_probe() {
  mkfifo "$WORK/in"
  (cd "$WORK" && exec "$PROBE" "$@" <"$WORK/in" >"$WORK/out" 2>"$WORK/err") &
  PIDS+=($!)
  PROBE_PID=$!
  exec 3>"$WORK/in"
  wait_line '^ready$' 600
  retry 100 find_window || fail "no probe window"
}

# The probe's main window.
find_window() { find_main_window "$PROBE_PID"; }

send() { echo "$*" >&3; }

# Waits until the probe has printed a line matching the pattern (bounded).
wait_line() {
  local pattern=$1 tries=${2:-100}
  retry "$tries" grep -q -- "$pattern" "$WORK/out" || fail "no line matching '$pattern'"
}

# Number of lines matching the pattern so far.
count_lines() { grep -c -- "$1" "$WORK/out" || true; }

# Sends a command and waits for the probe to have carried it out.
run() {
  local before
  before=$(count_lines "^done $1\$")
  send "$@"
  retry 100 sh -c "[ \$(grep -c -- '^done $1\$' '$WORK/out') -gt $before ]" || fail "command '$*' not done"
}

# Absolute position and size of the client area of the probe window.
client_geometry() {
  xwininfo -id "$WIN" | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# True when the screen pixel at $1,$2 has the colour $3.
pixel_is() { [[ $(pixel "$1" "$2") == "$3" ]]; }

# A screenshot of the probe window's client area (whole screen without one),
# as text lines "x,y: (r,g,b...)" in screen coordinates.
screenshot() {
  local x=0 y=0 w h
  read -r w h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  [[ -n ${WIN:-} ]] && read -r x y w h < <(client_geometry)
  import -window root -crop "${w}x$h+$x+$y" +repage "$WORK/shot.png"
  convert "$WORK/shot.png" -depth 8 txt:- |
    awk -v dx="$x" -v dy="$y" 'NR > 1 {
      p = index($0, ":"); split(substr($0, 1, p - 1), c, ",")
      print (c[1] + dx) "," (c[2] + dy) substr($0, p) }' >"$WORK/shot.txt"
}

# Colour at x,y of the last screenshot.
shot_pixel() {
  grep -m1 "^$1,$2: " "$WORK/shot.txt" | sed 's/.*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/'
}

# Number of pixels of the given colour in a rectangle of the last screenshot.
count_colour() {
  local x0=$1 y0=$2 w=$3 h=$4 colour=$5
  awk -F'[,: ()]+' -v x0="$x0" -v y0="$y0" -v x1=$((x0 + w)) -v y1=$((y0 + h)) -v c="$colour" '
    $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 && ($3 "," $4 "," $5) == c {n++} END {print n+0}' \
    "$WORK/shot.txt"
}
