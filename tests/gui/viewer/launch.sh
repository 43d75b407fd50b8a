# Where the viewer is started from: the unpacked zip, a catalogue folder, the
# desktop entry, and the demo catalogue as it ships.
# Sourced by viewer.sh.

# The demo catalogue of the unpacked zip ($TVSHELF_UNPACKED), the viewer
# started in that folder: it shows the default series, whose files have
# Cyrillic names, and leaves no page file behind.
case_unpacked() {
  [[ -d ${TVSHELF_UNPACKED:-} ]] || fail "no unpacked zip"
  start_desktop
  FROM=$TVSHELF_UNPACKED start_viewer
  local def
  def=$(echo "Звездные врата Вселенная сезон 1" | iconv -f UTF-8 -t CP1251)
  retry 100 grep -q "film/$def\.png" "$TVSHELF_UNPACKED/111.htm" || fail "no poster page of the default series"
  (($(ink 10 310 170 15) > 20)) || fail "no episode titles"
  # quit_through_tray looks for the page file in $WORK.
  WORK=$TVSHELF_UNPACKED quit_through_tray
}

# Started from another folder with the catalogue's folder as its argument:
# the default series of that catalogue, and the page file written there.
case_folder() {
  make_catalogue
  mkdir "$WORK/elsewhere"
  start_desktop
  FROM=$WORK/elsewhere start_viewer "$WORK"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  wait_pixel $((344 + 5)) $((310 + 5)) "$STILL1"
  (($(ink 10 342 170 15) > 20)) || fail "no text on the third episode link"
  grep -q "film/$(echo "$DEF" | iconv -f UTF-8 -t CP1251)\.png" "$WORK/111.htm" || fail "no poster page in the folder"
  [[ -z $(ls -A "$WORK/elsewhere") ]] || fail "written where it was started: $(ls -A "$WORK/elsewhere")"
  quit_through_tray
}

# A folder that does not exist: one line naming it, status 2, and not a
# single window made on the display.
case_nofolder() {
  start_desktop
  xev -root -event substructure >"$WORK/xev" 2>&1 &
  local xev=$!
  PIDS+=("$xev")
  sleep 0.5
  local status=0
  timeout 30 "$VIEWER" /nonexistent >"$WORK/out" 2>"$WORK/err" || status=$?
  sleep 0.5
  kill "$xev"
  [[ $status == 2 ]] || fail "exit status $status"
  [[ $(<"$WORK/err") == "tvshelf: не удаётся открыть папку /nonexistent: нет такой папки" ]] ||
    fail "message '$(<"$WORK/err")'"
  [[ ! -s $WORK/out ]] || fail "printed '$(<"$WORK/out")'"
  ! grep -q CreateNotify "$WORK/xev" || fail "a window was created: $(grep -m1 -A2 CreateNotify "$WORK/xev")"
  # The watch does see a window when one is made.
  xev -root -event substructure >"$WORK/xev" 2>&1 &
  PIDS+=($!)
  sleep 0.5
  FROM=$WORK start_viewer
  retry 50 grep -q CreateNotify "$WORK/xev" || fail "xev saw no window of a viewer that started"
}

# Started from the desktop entry in the home folder: the page is written in
# the catalogue folder of the user's videos folder, which is made empty.
case_desktop() {
  mkdir -p "$WORK/home"
  start_desktop
  HOME=$WORK/home XDG_CONFIG_HOME="" FROM=$WORK/home launch_entry
  [[ $(tr '\0' ' ' </proc/"$VIEWER_PID"/cmdline) == "tvshelf --desktop " ]] ||
    fail "started as '$(tr '\0' ' ' </proc/"$VIEWER_PID"/cmdline)'"
  local folder=$WORK/home/Videos/Сериалы
  retry 100 test -e "$folder/111.htm" || fail "no page file in $folder"
  [[ ! -e $WORK/home/111.htm && ! -e $WORK/home/Text.txt ]] || fail "page or listing file in the home folder"
  [[ $(ls "$folder") == 111.htm ]] || fail "the catalogue folder holds $(ls "$folder")"
  [[ "$CW $CH" == "570 580" ]] || fail "client area $CW x $CH"
  quit_launched "$folder"
}

# Quits a viewer started through the desktop entry (not a child of this shell)
# through the tray menu; its page file in folder $1 must be gone.
quit_launched() {
  open_tray_menu
  xdotool key Down Down Return
  retry 100 sh -c "! kill -0 $VIEWER_PID" || fail "the viewer did not end"
  [[ ! -e $1/111.htm ]] || fail "page file left behind"
}

# "Open with tvshelf" on a catalogue folder in a file manager: the desktop
# entry gets the folder and the viewer shows that catalogue.
case_openwith() {
  make_catalogue
  mkdir -p "$WORK/home"
  start_desktop
  HOME=$WORK/home XDG_CONFIG_HOME="" FROM=$WORK/home launch_entry "$WORK"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -e $WORK/111.htm ]] || fail "no page file in the catalogue folder"
  [[ ! -e $WORK/home/Videos ]] || fail "the desktop catalogue folder was made"
  quit_launched "$WORK"
}

# The demo catalogue as it ships: its poster, and an episode page that plays
# its local video beside it.
case_demo() {
  cp -r "$(dirname "$0")/../../demo/." "$WORK/"
  start_desktop
  start_viewer
  poster_shown() { (($(ink 40 20 480 280) > 10000)); }
  retry 300 poster_shown || fail "no poster"
  cp "$WORK/111.htm" "$WORK/poster.htm"
  play_episode 0
  retry 50 page_has "<iframe src='media/" || fail "no episode page"
  # The video fills the frame: its pixels change from one moment to the next.
  local first second
  sleep 2
  import -window root -crop "480x280+$((OX + 40))+$((OY + 20))" +repage "$WORK/a.png"
  sleep 1.5
  import -window root -crop "480x280+$((OX + 40))+$((OY + 20))" +repage "$WORK/b.png"
  first=$(convert "$WORK/a.png" -depth 8 txt:- | awk 'NR > 1 && $0 !~ /\(10,10,10/ {n++} END {print n+0}')
  ((first > 10000)) || fail "the demo episode shows nothing ($first pixels)"
  second=$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 || true)
  ((${second%% *} > 100)) || fail "the demo video does not play ($second pixels changed)"
}
