# Shared by the display tests: a scratch folder, the processes to end on exit,
# bounded waits, and the window manager and notification area of the virtual
# display (the script runs under xvfb-run, so DISPLAY is set).
set -euo pipefail

# The scratch folder, in $TVSHELF_WORK_PARENT when that is set (made if
# missing).
if [[ -n ${TVSHELF_WORK_PARENT:-} ]]; then
  mkdir -p "$TVSHELF_WORK_PARENT"
  WORK=$(mktemp -d -p "$TVSHELF_WORK_PARENT")
else
  WORK=$(mktemp -d)
fi
PIDS=()

cleanup() {
  local pid
  # Under Wine, end the prefix's programs first: a Wine process may outlive
  # the signal.
  [[ -n ${TVSHELF_WINE:-} ]] && { wineserver -k 2>/dev/null || true; }
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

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

start_wm() {
  openbox --config-file /dev/null >/dev/null 2>&1 &
  PIDS+=($!)
  retry 300 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}

# A notification area at the given edge and end of the screen (default: top
# right).
start_tray() {
  trayer --edge "${1:-top}" --align "${2:-right}" --widthtype pixel --width 120 --height 28 --transparent false \
    >/dev/null 2>&1 &
  PIDS+=($!)
  retry 300 sh -c 'xwininfo -root -tree | grep -q "\"panel\""' ||
    fail "trayer did not start"
}

# Sets WIN to the main window of process $1: its visible window at least 500
# pixels wide (a tray icon or a menu is smaller).
find_main_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    if (($(xwininfo -id "$w" | awk '/Width:/ {print $2}') >= 500)); then
      WIN=$w
      return 0
    fi
  done
  return 1
}
