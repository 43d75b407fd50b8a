# The virtual display's start-up, shared by the display tests, the benchmarks
# and scripts/screenshot: a window manager, a notification area, bounded
# waits, the viewer's main window and the colour of a screen pixel. Source it
# from a bash script that runs under xvfb-run (DISPLAY is set). What it starts
# is added to PIDS; stop_display ends it all. A failure calls the script's
# `fail` when it has one, else prints the reason and exits with 1.

[[ -v PIDS ]] || PIDS=()

display_fail() {
  if declare -F fail >/dev/null; then
    fail "$@"
  else
    echo "$*" >&2
    exit 1
  fi
}

# Runs the command until it succeeds, at most about $1 tenths of a second.
retry() {
  local tries=$1
  shift
  local i
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# openbox, once it manages the screen.
start_wm() {
  # Now and then, on a loaded machine, openbox has not taken the screen
  # after many seconds (twice in some hundred display tests here): it gets
  # three tries of ten seconds, and what it said is shown when none took.
  local log=${WORK:-/tmp}/openbox.log try
  for try in 1 2 3; do
    openbox --config-file /dev/null >"$log" 2>&1 &
    PIDS+=($!)
    retry 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' && break
    kill "${PIDS[-1]}" 2>/dev/null || true
    ((try < 3)) || display_fail "openbox did not start: $(tail -c 500 "$log")"
  done
}

# A notification area at the given edge and end of the screen (default: top
# right), once it is there.
start_tray() {
  trayer --edge "${1:-top}" --align "${2:-right}" --widthtype pixel --width 120 --height 28 --transparent false \
    >/dev/null 2>&1 &
  PIDS+=($!)
  retry 300 sh -c 'xwininfo -root -tree | grep -q "\"panel\""' ||
    display_fail "trayer did not start"
}

# Sets WIN to the main window among the visible windows xdotool finds with
# the given search options: the first at least 500 pixels wide (a tray icon
# or a menu is smaller).
find_wide_window() {
  local w
  for w in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
    if (($(xwininfo -id "$w" | awk '/Width:/ {print $2}') >= 500)); then
      WIN=$w
      return 0
    fi
  done
  return 1
}

# Sets WIN to the main window of process $1.
find_main_window() { find_wide_window --pid "$1"; }

# Waits (at most about $2 tenths of a second, default 200) for the main window
# of process $1 and sets WIN to it.
wait_main_window() {
  local i
  for ((i = 0; i < ${2:-200}; i++)); do
    find_main_window "$1" && return 0
    sleep 0.1
  done
  display_fail "the main window of process $1 did not appear"
}

# The colour of the screen pixel at $1,$2 as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# Ends what was started here and by the script into PIDS.
stop_display() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
