# The series list's slide, and stills too large for the window.
# Sourced by viewer.sh.

case_slide() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 480 569
  wait_width 850 || fail "did not open to 850"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 850 580" ]] || fail "open: $x $y $w $h (was $OX $OY)"
  wait_pixel 700 300 21,21,21
  wait_pixel 847 300 "$BG"
  (($(ink 575 10 270 18) > 20)) || fail "no series names in the list"
  click 480 569
  wait_width 570 || fail "did not close to 570"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 570 580" ]] || fail "closed: $x $y $w $h"

  # A click on an episode link and a close request during a slide are lost.
  click 480 569
  click 20 $((342 + 7))
  wmctrl -i -c "$WIN"
  wait_width 850 || fail "did not open to 850"
  sleep 0.5
  (($(ink 360 450 180 15) == 0)) || fail "the episode click during the slide was handled"
  xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "the close request during the slide was handled"
  true
}

case_slideend() {
  # Under Wine a window manager taking several resize requests at once could
  # leave the X window a step or more short of the slide's last width (578
  # or 582 instead of 570, 830 instead of 850) while the program had drawn
  # itself at that width: the strip beyond was never painted. It happened in
  # about 1 of 20 slides under load, so the slide is repeated. Each slide must
  # end at its width, with the window's last pixel column painted.
  [[ -n $WINE_MODE ]] || fail "a case for the Windows program"
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  local i to
  for ((i = 1; i <= ${SLIDE_REPEATS:-20}; i++)); do
    for to in 850 570; do
      click 480 569
      wait_width $to ||
        fail "slide $i to $to ended at $(x_width)"
      # Past the slide's last pause, so that the next click is not dropped.
      sleep 0.4
      [[ $(x_width) == "$to" ]] || fail "slide $i to $to: the window became $(x_width) wide"
      wait_pixel $((to - 1)) 300 "$BG" 20
    done
  done
}

# Slides the list by a click on its link while the damage probe watches the
# window, and prints how many of the slide's widths other than the one it
# starts from ($1) the viewer drew, then the widths drawn, in order.
widths_drawn_while_sliding() {
  local from=$1 to=$2 probe_pid
  "$DAMAGE_PROBE" "$WIN" 120 >"$WORK/damage" &
  probe_pid=$!
  PIDS+=("$probe_pid")
  retry 100 grep -q '^ready$' "$WORK/damage" || fail "the damage probe did not start"
  click 480 569
  wait_width $to 200 || fail "did not slide to $to"
  sleep 0.5
  kill "$probe_pid"
  awk -v from="$from" '$1 == "frame" && $3 != from && $3 >= 570 && $3 <= 850 && ($3 - 570) % 4 == 0 {
      if (!seen[$3]++) { n++; order = order " " $3 } }
    END { print n + 0 order }' "$WORK/damage"
}

case_slidedrawn() {
  # Each step of a slide is drawn as it happens, opening and closing: counted
  # from outside, as batches of drawing into the window (X DAMAGE) at each of
  # the 70 widths after the first. Under load some steps may go undrawn; half
  # of them is the least that shows the window drawn while it slides.
  [[ -x $DAMAGE_PROBE ]] || fail "no damage probe"
  make_catalogue
  start_desktop
  start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  sleep 0.5
  local drawn
  for slide in "570 850" "850 570"; do
    drawn=$(widths_drawn_while_sliding $slide)
    echo "slide $slide: widths drawn ${drawn%% *} of 70:${drawn#* }"
    ((${drawn%% *} >= 35)) || fail "slide $slide drew ${drawn%% *} of its 70 new widths"
    sleep 0.3
  done
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 570 580" ]] || fail "after the slides: $x $y $w $h (was $OX $OY)"
}

# The cursor's name at a client point ("pointer" is the hand, "left_ptr" the
# arrow).
cursor_at() {
  xdotool mousemove $((OX + $1)) $((OY + $2))
  sleep 0.3
  python3 "$(dirname "$0")/cursor_name.py"
}

# Pixels of a client rectangle in exactly the given colour.
count_colour() {
  import -window root -crop "$3x$4+$((OX + $1))+$((OY + $2))" +repage -depth 8 txt:- 2>/dev/null |
    awk -v c="($5)" 'NR > 1 && index($0, c) {n++} END {print n+0}'
}

# A still larger than the space below the web view: the controls created
# before the still view (the list link, the episode links) stay above it, seen
# and clicked; those created after it (the play link, the description) lie
# under it. An episode without a still leaves the view empty at its size, and
# the list link still works.
case_bigstill() {
  make_catalogue
  solid "film/$DEF/$DEF/1.jpg" 800 600 "$STILL1"
  start_desktop
  start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  wait_pixel 400 400 "$STILL1"
  wait_pixel 365 457 "$STILL1"
  wait_pixel 400 520 "$STILL1"
  (($(count_colour 460 562 100 15 "$BG") > 500)) || fail "the list link is covered by the still"
  [[ $(cursor_at 400 400) == left_ptr ]] || fail "no arrow over the still"
  [[ $(cursor_at 500 569) == pointer ]] || fail "no hand over the list link: $(cursor_at 500 569)"
  click 500 569
  wait_width 850 || fail "the list did not open"
  # Episode 2 has no still: the view goes empty and keeps its size.
  click 20 $((326 + 7))
  wait_pixel 400 400 "$BG"
  sleep 0.3
  [[ $(cursor_at 500 569) == pointer ]] || fail "no hand over the list link after an episode without a still"
  click 500 569
  wait_width 570 || fail "the list did not close"
}

# Both slides on a screen too narrow for the open window: the client area's
# left and top edges stay where they were before, during and after each slide.
# While the window grows past the screen's edge the window manager may show it
# one pixel aside for an instant (see ResizeKeepingCorner); never further.
case_narrow() {
  make_catalogue
  start_desktop
  start_viewer
  read -r sw _ < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  ((OX + 850 > sw)) || fail "the screen ($sw) is wide enough for the open window at $OX"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  (while [[ ! -e $WORK/stop ]]; do geometry; done >"$WORK/samples") &
  local sampler=$!
  click 480 569
  wait_width 850 || fail "did not open to 850"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 850 580" ]] || fail "open: $x $y $w $h (was $OX $OY)"
  click 480 569
  wait_width 570 || fail "did not close to 570"
  sleep 0.3
  touch "$WORK/stop"
  wait "$sampler"
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 570 580" ]] || fail "closed: $x $y $w $h (was $OX $OY)"
  local widths moved
  widths=$(awk '{print $3}' "$WORK/samples" | sort -un | wc -l)
  ((widths > 10)) || fail "only $widths widths seen during the slides"
  moved=$(awk -v x="$OX" -v y="$OY" '($1 != x && $1 != x + 1) || $2 != y' "$WORK/samples" | sort | uniq -c)
  [[ -z $moved ]] || fail "the client area moved from $OX $OY during a slide: $moved"
}
