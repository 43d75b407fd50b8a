# Choosing a series in the list, and closing the window.
# Sourced by viewer.sh.

# The row height of the list: the first grid line below its top.
first_grid_line() {
  import -window root -crop "1x100+$((OX + 700))+$((OY + 10))" +repage -depth 8 txt:- |
    awk -F'[,:]' 'NR > 1 && !found && $0 ~ /\(35,35,35/ {print $2; found = 1}'
}

# Slides the list out with a click on "Список фильмов"; sets `row` to the
# row height.
open_list() {
  click 480 569
  wait_width 850 || fail "did not open"
  sleep 0.3
  row=$(first_grid_line)
  [[ -n $row ]] && ((row > 8)) || fail "no grid line in the list"
}

# A series whose name holds "#", "?" and "%", which an address would read
# as a fragment, a query and an escape (tvshelf-add takes such names): chosen
# in the list, its poster is shown.
case_postername() {
  local name="Сад #1 Вопрос? 100%"
  make_catalogue
  cp1251 "film/список_фильмов.txt" <<EOT
[список фильмов]
Название 0=$name
Название 1=$DEF
EOT
  cp1251 "film/$name/$name.txt" <<EOT
[$name]
0=1. Пилот
[Series]
0=ep1.html
EOT
  solid "film/$name.png" 480 280 "$OTHER_POSTER"
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  local row
  open_list
  click 600 $((10 + row / 2))
  retry 50 page_has "film/$(echo 'Сад %231 Вопрос%3F 100%25' | iconv -f UTF-8 -t CP1251)\.png" ||
    fail "no poster page of the series"
  view_shows "$VIEW_X" "$VIEW_Y" "$OTHER_POSTER"
}

case_series() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  local row
  open_list
  local shown
  shown=$(navigations)
  click 600 $((10 + row / 2))
  retry 50 page_has "film/$(echo Другой | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster page of the second series"
  view_shows "$VIEW_X" "$VIEW_Y" "$OTHER_POSTER" "$shown"
  (($(ink 10 5 500 17) > 10)) || fail "no title"
  # The online series, from a listing on a loopback HTTP server.
  mkdir -p "$WORK/site"
  printf 'x\n<embed flashvars="file=http://video.test/id-42/play/pervobitnoe.xml">\n' >"$WORK/site/listing.html"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/site" >"$WORK/http" 2>&1 &
  PIDS+=($!)
  retry 100 grep -q 'port' "$WORK/http" || fail "no HTTP server"
  local port
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/http" | head -1)
  printf '[online]\r\nlisting=http://127.0.0.1:%s/listing.html\r\nbase=http://video.test/\r\n' "$port" >"$WORK/film/online.txt"
  click 600 $((10 + row + row / 2))
  retry 100 page_has "file=http://video.test/id-42/play/pervobitnoe.xml" || fail "no player page with the identifier"
  [[ ! -e $WORK/Text.txt ]] || fail "Text.txt left behind"
  retry 50 bash -c "LC_ALL=C.UTF-8 xprop -id $WIN _NET_WM_NAME | grep -q 'Первобытное'" || fail "title is '$(title)'"
  # The catalogue poster is gone from the view.
  [[ -n $WINE_MODE ]] || wait_pixel "$VIEW_X" "$VIEW_Y" "$BG" 100
  sleep 0.3
  # (Under Wine the blank web view covers this part in the online layout.)
  [[ -n $WINE_MODE ]] || (($(ink 10 310 330 160) == 0)) || fail "episode links still shown"
  # Back to a catalogue series: the links return, the window title stays.
  click 600 $((10 + row / 2))
  retry 50 page_has "film/$(echo Другой | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster after the online series"
  # The view is back at 40,20 and 480 x 280: the poster fills it to its edges
  # (but for its top two rows, under the title text created before it).
  if [[ -z $WINE_MODE ]]; then
    wait_pixel $((40 + 1)) $((20 + 3)) "$OTHER_POSTER" 200
    wait_pixel $((40 - 2)) $((20 + 3)) "$BG"
    wait_pixel $((40 + 478)) $((20 + 278)) "$OTHER_POSTER"
  fi
  wait_pixel $((40 + 482)) $((20 + 100)) "$BG"
  wait_pixel $((40 + 100)) $((20 + 282)) "$BG"
  retry 50 sh -c "[ \$(import -window root -crop 170x15+$((OX + 10))+$((OY + 310)) +repage -depth 8 txt:- | grep -vc '(10,10,10') -gt 5 ]" ||
    fail "episode links not shown again"
  LC_ALL=C.UTF-8 xprop -id "$WIN" _NET_WM_NAME | grep -q 'Первобытное' || fail "the window title changed"
}

# Choosing another series leaves nothing of the one left: its third episode
# chosen (still, play link, description shown), the series with one episode
# chosen next shows its one title and no still, play link, description or
# further titles.
case_serieschange() {
  make_catalogue
  start_desktop
  start_viewer
  click 20 $((310 + 16 * 2 + 7))
  wait_pixel $((344 + 10)) $((310 + 10)) "$STILL3" 100
  (($(ink 10 480 550 80) > 10)) || fail "no description of the third episode"
  (($(ink 360 450 180 15) > 10)) || fail "no play link"
  local row
  open_list
  click 600 $((10 + row / 2))
  retry 50 page_has "film/$(echo Другой | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster page of the second series"
  sleep 0.5
  (($(ink 10 310 330 15) > 10)) || fail "the new series' title is not shown"
  local what area
  for what in "second title:10 326 330 15" "third title:10 342 330 15" "still:344 310 80 50" \
    "play link:360 450 180 15" "description:10 480 550 80"; do
    area=${what#*:}
    # shellcheck disable=SC2086 # x y width height
    (($(ink $area) == 0)) || fail "the ${what%%:*} of the series left still shows"
  done
}

case_close() {
  make_catalogue
  start_desktop
  start_viewer
  wmctrl -i -c "$WIN"
  retry 50 sh -c "xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN" || fail "not minimised"
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
  # Opening the tray menu does not restore the window.
  open_tray_menu
  xdotool key Escape
  sleep 0.5
  xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || fail "the tray menu restored the window"
  quit_through_tray
}
