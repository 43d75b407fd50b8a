# Shared by the display tests: a scratch folder and the processes to end on
# exit; the window manager, notification area, bounded waits and the main
# window come from the display library (the script runs under xvfb-run, so
# DISPLAY is set).
set -euo pipefail
PIDS=()
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/display.sh"

# The scratch folder, in $TVSHELF_WORK_PARENT when that is set (made if
# missing).
if [[ -n ${TVSHELF_WORK_PARENT:-} ]]; then
  mkdir -p "$TVSHELF_WORK_PARENT"
  WORK=$(mktemp -d -p "$TVSHELF_WORK_PARENT")
else
  WORK=$(mktemp -d)
fi
# What the viewer remembers of played episodes stays in the scratch folder:
# each test starts with a store of its own, and the user's is never touched.
export XDG_STATE_HOME=$WORK/state

# The width of the window $WIN, and a wait (up to $2 tries of 0.1 s, 100 by
# default) until it is $1.
x_width() { xwininfo -id "$WIN" | awk '/Width:/ {print $2}'; }
width_is() { [[ $(x_width) == "$1" ]]; }
wait_width() { retry "${2:-100}" width_is "$1"; }

cleanup() {
  # Under Wine, end the prefix's programs first: a Wine process may outlive
  # the signal.
  [[ -n ${TVSHELF_WINE:-} ]] && { wineserver -k 2>/dev/null || true; }
  stop_display
  rm -rf "$WORK"
}
trap cleanup EXIT
