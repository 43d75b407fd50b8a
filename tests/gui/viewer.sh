# The whole viewer under a virtual display, with a window manager and a
# notification area, in a fresh catalogue, driven by real X input.
#   viewer.sh TVSHELF CASE [DAMAGE_PROBE]
# The same cases run the Windows program under Wine when TVSHELF_WINE is set
# (tests/gui-windows). Wine has no browser engine here, so there the web
# view's pictures are not looked at: what it was told to show is, through
# the addresses given to Navigate2 (Wine's ieframe trace).
VIEWER=$(realpath "$1")
CASE=$2
DAMAGE_PROBE=${3:+$(realpath "$3")}
source "$(dirname "$0")/common.sh"
VIEWER_PID=""
WINE_MODE=${TVSHELF_WINE:+1}

fail() {
  echo "FAIL [$CASE]: $*" >&2
  [[ -n ${TVSHELF_FAIL_SHOT:-} ]] && import -window root "$TVSHELF_FAIL_SHOT"
  [[ -s $WORK/err ]] && { echo "--- viewer errors:" >&2; tail -20 "$WORK/err" >&2; }
  exit 1
}

# The helpers, then the cases, one file per topic; a case is the function
# case_NAME in one of them.
VIEWER_FILES=$(dirname "${BASH_SOURCE[0]}")/viewer
source "$VIEWER_FILES/harness.sh"

for topic in window slide tray series keys launch web paths readonly access wintexts reader; do
  source "$VIEWER_FILES/$topic.sh"
done

"case_$CASE"
echo PASS
