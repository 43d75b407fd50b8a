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
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "the list did not open"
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
