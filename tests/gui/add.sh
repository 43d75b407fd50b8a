# tvshelf-add, then the viewer on what it wrote: the new series is in the list,
# its poster shows, an episode's still shows and the episode plays.
#   add.sh TVSHELF TVSHELF-ADD
ADD=$(realpath "$2")

case_add() {
  # Episode 1 is red from a second on, so the poster (a frame at a third) is
  # red; episode 2 is blue throughout. The folder and a file carry a blank,
  # a "#" and Cyrillic letters, which the episode addresses must survive.
  local src="$WORK/видео/Сад #1"
  mkdir -p "$src"
  clip() {
    gst-launch-1.0 -q concat name=c ! videoconvert ! vp8enc deadline=1 keyframe-max-dist=5 ! webmmux ! \
      filesink location="$1" "${@:2}"
  }
  stretch() { echo "videotestsrc pattern=$1 num-buffers=$2 ! video/x-raw,width=320,height=180,framerate=10/1 ! c."; }
  # shellcheck disable=SC2046
  clip "$src/01 Начало.webm" $(stretch green 10) $(stretch red 50)
  # shellcheck disable=SC2046
  clip "$src/02 Конец #2.webm" $(stretch blue 60)

  local status=0
  "$ADD" --catalogue "$WORK" --name "Сад" "$src" >"$WORK/add.out" 2>&1 || status=$?
  ((status == 0)) || { cat "$WORK/add.out" >&2; fail "tvshelf-add exit status $status"; }

  start_desktop
  start_viewer
  click 480 569
  wait_width 850 || fail "the list did not open"
  sleep 0.3
  (($(ink 575 10 270 18) > 20)) || fail "the new series is not in the list"
  # The row's height: the first grid line below the list's top edge.
  local row
  row=$(import -window root -crop "1x100+$((OX + 700))+$((OY + 10))" +repage -depth 8 txt:- |
    awk -F'[,:]' 'NR > 1 && $2 > 8 && !found && $0 ~ /\(35,35,35/ {print $2; found = 1}')
  [[ -n $row ]] || fail "no grid line in the list"
  # On the name itself: a row is hit only over its text.
  click 585 $((10 + row / 2))
  retry 50 page_has "film/$(echo Сад | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster page of the new series"
  wait_pixel "$VIEW_X" "$VIEW_Y" 253,0,0 200
  # Episode 2: its still, then the episode itself in the view.
  click 20 $((326 + 7))
  wait_pixel $((344 + 96)) $((310 + 54)) 0,0,253
  wait_pixel $((344 + 193)) $((310 + 54)) "$BG"
  click 365 457
  retry 50 page_has "<iframe src='$(echo 'видео/Сад%20%231/02%20Конец%20%232.webm' | iconv -f UTF-8 -t CP1251)'" || fail "no episode page"
  wait_pixel $((40 + 240)) $((20 + 140)) 0,0,253 300
}

# The viewer's display-test helpers and cases; this script adds its own case.
set -- "$1" add
source "$(dirname "${BASH_SOURCE[0]}")/viewer.sh"
