# The tray menu at the screen's bottom edge.
# Sourced by viewer.sh.

# The tray menu opened from a notification area at the bottom of the screen,
# at its right or left end: both items show at once, the menu's corner at the
# pointer less one pixel, moved up (and left) just enough to stay on the
# screen; its last item ends the program.
tray_menu_at_bottom() {
  make_catalogue
  start_wm
  start_tray bottom "$1"
  start_viewer
  open_tray_menu
  local cx=$((ix + iw / 2)) cy=$((iy + ih / 2)) menu="" m mx my mw mh sw sh
  for m in $(xdotool search --onlyvisible --pid "$VIEWER_PID"); do
    [[ $m == "$WIN" || $m == "$ICON" ]] && continue
    read -r mx my mw mh < <(xwininfo -id "$m" | awk '
      /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    ((mx >= 0 && mw >= 40)) && { menu=$m; break; }
  done
  [[ -n $menu ]] || fail "no menu window"
  read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  local ex=$((cx - 1)) ey=$((cy - 1))
  ((ex + mw > sw)) && ex=$((sw - mw))
  ((ey + mh > sh)) && ey=$((sh - mh))
  [[ "$mx $my" == "$ex $ey" ]] || fail "menu at $mx,$my (${mw}x$mh); pointer at $cx,$cy; expected $ex,$ey"
  # Text (dark pixels) in the upper half, where "Инфо." stands, and in the
  # lower half, where "Выход" stands.
  import -window root -crop "${mw}x$mh+$mx+$my" +repage -depth 8 txt:- |
    awk -F'[,: ()]+' -v half=$((mh / 2)) 'NR > 1 && $3 < 110 && $4 < 110 && $5 < 110 {n[$2 < half]++}
      END {print n[1] + 0, n[0] + 0}' >"$WORK/ink"
  read -r upper lower <"$WORK/ink"
  ((upper > 15 && lower > 15)) || fail "menu items not both shown: $upper dark pixels above, $lower below"
  xdotool mousemove $((mx + mw / 2)) $((my + mh * 3 / 4)) sleep 0.3 click 1
  local status=0
  for _ in $(seq 100); do kill -0 "$VIEWER_PID" 2>/dev/null || break; sleep 0.1; done
  wait "$VIEWER_PID" || status=$?
  [[ $status == 0 ]] || fail "clicking the last item: exit status $status"
}
case_tray_bottom_right() { tray_menu_at_bottom right; }
case_tray_bottom_left() { tray_menu_at_bottom left; }
