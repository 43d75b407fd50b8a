# The keyboard.
# Sourced by viewer.sh.

# Keys: Esc, Enter and Space do nothing, with the focus on the window's first
# control and in the series list; Alt+F4 asks to close, which minimises. The
# program runs on and shows what it showed.
case_keys() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  cp "$WORK/111.htm" "$WORK/before.htm"
  still_running() {
    sleep 1
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended after $1"
    cmp -s "$WORK/111.htm" "$WORK/before.htm" || fail "the page changed after $1"
    xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "minimised after $1"
    true
  }
  # First with the focus where the viewer put it at the start, on its first
  # control, then in the list, put there by a click on a series.
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  local key
  for key in Escape Return space; do
    xdotool key "$key"
    still_running "$key in the window"
  done
  click 480 569
  wait_width 850 || fail "the list did not open"
  sleep 0.5
  local row
  row=$(first_grid_line)
  click 600 $((10 + row / 2))
  retry 50 page_has "film/$(echo Другой | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster page of the series clicked"
  cp "$WORK/111.htm" "$WORK/before.htm"
  for key in Escape Return space; do
    xdotool key "$key"
    still_running "$key in the list"
  done
  xdotool key alt+F4
  retry 50 sh -c "xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN" || fail "Alt+F4 did not minimise"
  sleep 0.5
  kill -0 "$VIEWER_PID" || fail "the viewer ended after Alt+F4"
  quit_through_tray
}

# The path series -> episode -> play by keys only: F9 slides the list out
# and puts the focus in it, Home/End and Enter choose a series, Alt+Down
# steps through the episode titles, Ctrl+Enter plays, F9 slides it back.
case_keyplay() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  local other def
  other=$(echo Другой | iconv -f UTF-8 -t CP1251)
  def=$(echo "$DEF" | iconv -f UTF-8 -t CP1251)
  xdotool key F9
  wait_width 850 || fail "F9 did not open the list"
  # Input that arrives while the last step is drawn is dropped.
  sleep 1
  # F9 put the focus in the list, also after the window was activated
  # again; the first key there counts: End selects the last series, not the
  # row that held the focus.
  xdotool key End Return
  retry 50 page_has "film/$def\.png" || fail "End, Enter did not choose the last series"
  xdotool key Home Return
  retry 50 page_has "film/$other\.png" || fail "Enter did not choose the first series"
  xdotool key End Return
  retry 50 page_has "film/$def\.png" || fail "Enter did not choose the last series"
  xdotool key alt+Down alt+Down alt+Down
  wait_pixel $((344 + 75)) $((310 + 45)) "$STILL3"
  (($(ink 10 480 550 80) > 50)) || fail "no description"
  xdotool key ctrl+Return
  retry 50 page_has "<iframe src='ep7.html'" || fail "Ctrl+Enter did not play the third episode"
  retry 50 bash -c "LC_ALL=C.UTF-8 xprop -id $WIN _NET_WM_NAME | grep -q '07 Серия'" || fail "title is '$(title)'"
  xdotool key alt+Up
  wait_pixel $((344 + 5)) $((310 + 5)) "$BG"
  xdotool key F9
  wait_width 570 || fail "F9 did not close the list"
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
}
