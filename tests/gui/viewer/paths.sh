# Long paths and long names.
# Sourced by viewer.sh.

# A catalogue in a folder whose absolute path is longer than a path may be
# (PATH_MAX, 4096 bytes): the page is shown, not an error. The folder is
# reached through three links, each to ten folders of 200 bytes further down.
case_deepfolder() {
  make_catalogue
  local at=$WORK link chain i
  for link in l1 l2 l3; do
    chain=""
    for i in $(seq 10); do chain+="$(printf "%0199d" "$i")/"; done
    (cd "$at" && mkdir -p "$chain" && ln -s "$chain" "$link")
    at=$at/$link
  done
  (($(cd "$at" && pwd -P | wc -c) > 4096)) || fail "the folder's path is not long enough"
  mv "$WORK/film" "$at/"
  start_desktop
  FROM=$at start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  wait_pixel $((344 + 5)) $((310 + 5)) "$STILL1"
  [[ -s $at/111.htm ]] || fail "no page file in the folder"
}

# Under Wine: a series whose name is 125 characters long, so that its stills
# lie 300 characters deep in full, deeper than a plain Windows path may be
# (MAX_PATH, 260). Chosen in the list, its first episode's still is drawn;
# the checker finds that still and misses the second, which is not there.
# Wine opens long names in any form, so what Windows would refuse is read
# from Wine's trace of the file functions, of the viewer and of the checker
# (tests/gui-windows/long_names.py). The name is in ASCII, and so is the
# folder the case runs in ($TVSHELF_WORK_PARENT): the trace prints each other
# character as five and cuts long names short, and a name cut short cannot be
# judged.
LONG_NAME="The Long Chronicles of the Northern Lighthouse Keeper and the Winter Nights on the Far Edge of the World, Told Again Season 1"
LONG_STILL=200,120,30
case_longnames() {
  [[ -n $WINE_MODE ]] || fail "a case for the Windows program"
  local names row status=0
  names=$(dirname "$0")/../gui-windows/long_names.py
  make_catalogue
  echo "Название 3=$LONG_NAME" | iconv -f UTF-8 -t CP1251 >>"$WORK/film/список_фильмов.txt"
  cp1251 "film/$LONG_NAME/$LONG_NAME.txt" <<EOT
[$LONG_NAME]
0=1. Пролог
1=2. Зима
[Series]
0=ep1.html
1=ep2.html
[описание]
1=Первое
2=Второе
EOT
  solid "film/$LONG_NAME.png" 480 280 "$OTHER_POSTER"
  solid "film/$LONG_NAME/$LONG_NAME/1.jpg" 60 40 "$LONG_STILL"
  local full="Z:${WORK//\//\\}\\film\\$LONG_NAME\\$LONG_NAME\\1.jpg"
  ((${#full} > 260)) || fail "the still's path is only ${#full} characters long"
  # Both programs' manifests declare them long-path aware, for a working
  # folder that is long itself where Windows allows it.
  local exe
  for exe in "$VIEWER" "$(dirname "$VIEWER")/tvshelf-check.exe"; do
    grep -qa '<ws2:longPathAware>true</ws2:longPathAware>' "$exe" || fail "$(basename "$exe"): not long-path aware"
  done

  start_desktop
  WINE_TRACE=trace+file start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 480 569
  wait_width 850 || fail "did not open"
  sleep 0.3
  row=$(first_grid_line)
  [[ -n $row ]] && ((row > 8)) || fail "no grid line in the list"
  click 600 $((10 + 3 * row + row / 2))
  retry 50 page_has "film/$LONG_NAME\.png" || fail "no poster page of the long-named series"
  # Its first episode's link.
  click 20 $((310 + 7))
  wait_pixel $((344 + 5)) $((310 + 5)) "$LONG_STILL"
  wait_pixel $((344 + 59)) $((310 + 39)) "$LONG_STILL"
  quit_through_tray
  python3 "$names" "$WORK/err" "$WORK" || fail "the viewer handed Windows names it would refuse"

  (cd "$WORK" && WINEDEBUG=-all,trace+file wine "$(dirname "$VIEWER")/tvshelf-check.exe" . \
    >"$WORK/check.out" 2>"$WORK/check.err") || status=$?
  cat "$WORK/check.out"
  grep -F "$LONG_NAME/2.jpg" "$WORK/check.out" | grep -q still-missing ||
    fail "the checker did not report the long-named series' missing still (status $status)"
  ! grep -F "$LONG_NAME" "$WORK/check.out" | grep -v "/2.jpg" | grep -q . ||
    fail "the checker did not find a file of the long-named series that is there"
  python3 "$names" "$WORK/check.err" "$WORK" || fail "the checker handed Windows names it would refuse"
}

# A catalogue in a folder whose name holds bytes that are not UTF-8 (a word
# in Windows-1251): the poster is shown, from the page in the folder and,
# with the folder read-only, from the page in the user's folder.
case_nonutf8folder() {
  make_catalogue
  local at=$WORK/$'\xd1\xe5\xf0\xe8\xe0\xeb\xfb' out=$WORK
  mkdir "$at"
  mv "$WORK/film" "$at/"
  start_desktop
  FROM=$at start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -s $at/111.htm ]] || fail "no page file in the folder"
  quit_through_tray

  use_runtime_folder
  (WORK=$at in_readonly_work "$VIEWER" >"$out/out" 2>"$out/err") &
  VIEWER_PID=$!
  PIDS+=("$VIEWER_PID")
  retry 300 find_window || fail "the viewer window did not appear"
  read -r OX OY CW CH < <(geometry)
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -f $RUN/tvshelf/111-$VIEWER_PID.htm ]] || fail "no page in the user's folder: $(user_pages)"
  quit_through_tray
}
