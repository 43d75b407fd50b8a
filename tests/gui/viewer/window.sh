# The main window: what it shows at start and on an episode.
# Sourced by viewer.sh.

# The web view's feature values under Wine's registry, as reg prints them:
# "NAME hex-value" per feature.
FEATURE_KEY='HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl'
feature_values() {
  local f
  for f in FEATURE_BROWSER_EMULATION FEATURE_LOCALMACHINE_LOCKDOWN FEATURE_RESTRICT_FILEDOWNLOAD; do
    echo "$f $(wine reg query "$FEATURE_KEY\\$f" /v "$(basename "$VIEWER")" 2>/dev/null |
      awk '$2 == "REG_DWORD" {print $3}' | tr -d '\r')"
  done
}

case_startup() {
  make_catalogue
  start_desktop
  # The viewer writes the web view's settings before it makes the view.
  [[ -n $WINE_MODE ]] && { wine reg delete "$FEATURE_KEY" /f >/dev/null 2>&1 || true; }
  start_viewer
  if [[ -n $WINE_MODE ]]; then
    retry 100 navigated_more_than 0 || fail "no navigation"
    local values
    values=$(feature_values | tr '\n' ' ')
    [[ $values == "FEATURE_BROWSER_EMULATION 0x2af9 FEATURE_LOCALMACHINE_LOCKDOWN 0x1 FEATURE_RESTRICT_FILEDOWNLOAD 0x1 " ]] ||
      fail "feature values in the registry: $values"
  fi
  [[ "$CW $CH" == "570 580" ]] || fail "client area $CW x $CH"
  read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  # Centred: the frame adds the same on the left and right, and more on top.
  local left=$OX right=$((sw - OX - CW))
  ((left - right <= 2 && right - left <= 2)) || fail "not centred: left $left, right $right"
  [[ $(title) == "" ]] || fail "title '$(title)'"
  xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not on top"
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  wait_pixel 565 200 "$BG"
  wait_pixel $((344 + 5)) $((310 + 5)) "$STILL1"
  wait_pixel $((344 + 59)) $((310 + 39)) "$STILL1"
  wait_pixel $((344 + 61)) $((310 + 5)) "$BG"
  wait_pixel $((344 + 5)) $((310 + 41)) "$BG"
  (($(ink 10 5 500 17) > 20)) || fail "no title text"
  (($(ink 10 342 170 15) > 20)) || fail "no text on the third episode link"
  (($(ink 10 358 170 15) == 0)) || fail "text on the fourth, empty link"
  (($(ink 10 480 550 80) > 200)) || fail "no synopsis"
  (($(ink 360 450 180 15) == 0)) || fail "the play link is not empty"
  (($(ink 460 562 100 15) > 20)) || fail "no list link"
  grep -q "film/$(echo "$DEF" | iconv -f UTF-8 -t CP1251)\.png" "$WORK/111.htm" || fail "no poster page"
  quit_through_tray
}

case_nostill() {
  make_catalogue
  rm "$WORK/film/$DEF/$DEF/1.jpg"
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  (($(ink 344 310 100 60) == 0)) || fail "something drawn where the still would be"
  [[ "$CW $CH" == "570 580" ]] || fail "client area $CW x $CH"
}

# A poster that is not there (the page names it all the same): the frame
# keeps the window's background where it would be, with no broken-picture
# sign or frame. (A file that is no picture is not named by the page.)
case_noposter() {
  make_catalogue
  rm "$WORK/film/$DEF.png"
  start_desktop
  start_viewer
  retry 50 page_has "<img" || fail "no poster page"
  local i
  for i in $(seq 15); do
    (($(ink 40 20 480 280) == 0)) || fail "something is drawn in the frame (look $i)"
    sleep 0.2
  done
}

case_episode() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  local shown
  shown=$(navigations)
  click 20 $((342 + 7))
  wait_pixel $((344 + 75)) $((310 + 45)) "$STILL3"
  wait_pixel $((344 + 81)) $((310 + 5)) "$BG"
  retry 50 sh -c "[ \$(import -window root -crop 180x15+$((OX + 360))+$((OY + 450)) +repage -depth 8 txt:- | grep -vc '(10,10,10') -gt 5 ]" ||
    fail "the play link shows no title"
  (($(ink 10 480 550 80) > 50)) || fail "no description"
  cp "$WORK/111.htm" "$WORK/before.htm"
  click 365 457
  retry 50 page_has "<iframe src='ep7.html'" || fail "episode page of slot 6 not written"
  retry 50 bash -c "LC_ALL=C.UTF-8 xprop -id $WIN _NET_WM_NAME | grep -q '07 Серия'" || fail "title is '$(title)'"
  view_shows "$VIEW_X" "$VIEW_Y" "$EP7" "$shown"
  # A missing still empties the view; the description of a missing key empties too.
  click 20 $((326 + 7))
  wait_pixel $((344 + 5)) $((310 + 5)) "$BG"
}
