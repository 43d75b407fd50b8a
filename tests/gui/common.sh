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

cleanup() {
  # Under Wine, end the prefix's programs first: a Wine process may outlive
  # the signal.
  [[ -n ${TVSHELF_WINE:-} ]] && { wineserver -k 2>/dev/null || true; }
  stop_display
  rm -rf "$WORK"
}
trap cleanup EXIT
