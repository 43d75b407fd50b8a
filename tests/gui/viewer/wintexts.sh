# The Windows program as assistive technology reads it from another process
# (tests/gui-windows/accessibility_probe.cpp, named by
# TVSHELF_ACCESSIBILITY_PROBE): the window text of every control, the rows of
# the list view, the links' accessible objects, and a link's default action.
# Under Wine only.
# Sourced by viewer.sh.

win_probe() { WINEDEBUG=-all wine "$TVSHELF_ACCESSIBILITY_PROBE" "$@"; }

# The probe's lines, into $WORK/dump.
win_dump() { win_probe dump >"$WORK/dump" 2>"$WORK/probe-err"; }

# "CLASS<tab>visible|hidden<tab>TEXT" of control N in the last dump.
win_control() { awk -F'\t' -v n="$1" '$1 == "control" && $2 == n {print $3 "\t" $4 "\t" $5; exit}' "$WORK/dump"; }
win_control_is() { [[ $(win_control "$1") == "$2"$'\t'visible$'\t'"$3" ]]; }
win_expect_control() { win_control_is "$@" || fail "control $1 is '$(win_control "$1")', not a visible $2 showing '$3'"; }

# "ROLE<tab>STATES<tab>ACTION<tab>NAME" of link N's accessible object.
win_link_object() { awk -F'\t' -v n="$1" '$1 == "link" && $2 == n {print $3 "\t" $4 "\t" $5 "\t" $6; exit}' "$WORK/dump"; }
# Role 30 is a link, focusable while it shows a text; the action is named
# as Russian Windows names a press.
win_expect_link() {
  local states=linked
  [[ -n $2 ]] && states=linked,focusable
  local want=$'30\t'"$states"$'\tНажать\t'"$2"
  [[ $(win_link_object "$1") == "$want" ]] || fail "link $1's object answers '$(win_link_object "$1")', not '$want'"
}

# A fresh dump once control N shows the text.
win_dumped_control_is() { win_dump && win_control_is "$@"; }

# Under Wine with the probe: the viewer on a fresh catalogue, its poster and
# first still shown, and a first dump of what the probe reads.
start_probed_viewer() {
  [[ -n $WINE_MODE && -n ${TVSHELF_ACCESSIBILITY_PROBE:-} ]] ||
    fail "runs under Wine, with TVSHELF_ACCESSIBILITY_PROBE naming the probe"
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  wait_pixel $((344 + 5)) $((310 + 5)) "$STILL1"
  win_dump || fail "the probe failed: $(cat "$WORK/probe-err")"
}

case_wintexts() {
  start_probed_viewer

  # What the window shows at the start, each as the window text the system's
  # accessibility names the control by.
  win_expect_control 84 Static "Звездные врата: Вселенная сезон 1"
  win_expect_control 0 TvshelfLink "1. Начало"
  win_expect_control 1 TvshelfLink "2. Середина"
  win_expect_control 2 TvshelfLink "07 Серия"
  win_expect_control 3 TvshelfLink ""
  win_expect_control 80 TvshelfLink "Список фильмов"
  win_expect_control 103 TvshelfLink ""
  # The still, which shows no text, by the title of the episode it shows.
  win_expect_control 101 TvshelfImage "1. Начало"
  [[ $(win_control 104) == Static$'\t'visible$'\t'"Экспедиция учёных и военных попадает"* ]] ||
    fail "the description is '$(win_control 104)'"
  # The web view is named by the window's title, empty until an episode plays.
  win_expect_control 82 AtlAxWin ""
  local rows
  rows=$(awk -F'\t' '$1 == "row" {print $2 ":" $3}' "$WORK/dump")
  [[ $rows == "0:Другой"$'\n'"1:Первобытное"$'\n'"2:$DEF" ]] || fail "the list view's rows are: $rows"

  win_expect_link 0 "1. Начало"
  win_expect_link 2 "07 Серия"
  win_expect_link 3 ""
  win_expect_link 80 "Список фильмов"

  # The third episode's link, through its default action: its still, its
  # title in the play link and its description appear, as on a click.
  win_probe act 2 2>"$WORK/probe-err" || fail "the default action failed: $(cat "$WORK/probe-err")"
  wait_pixel $((344 + 75)) $((310 + 45)) "$STILL3"
  retry 50 win_dumped_control_is 104 Static "Третье описание" || fail "the description is '$(win_control 104)'"
  win_expect_control 103 TvshelfLink "07 Серия"
  win_expect_control 101 TvshelfImage "07 Серия"
  win_expect_link 103 "07 Серия"

  # The play link's: the episode plays, the window and the web view take its
  # title.
  win_probe act 103 2>"$WORK/probe-err" || fail "the play link's default action failed: $(cat "$WORK/probe-err")"
  retry 50 page_has "<iframe src='ep7.html'" || fail "the play link's default action played nothing"
  retry 50 win_dumped_control_is 82 AtlAxWin "07 Серия" || fail "the web view is named '$(win_control 82)'"
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
}

# "NUMBER<tab>ROLE<tab>STATES<tab>ACTION<tab>NAME" of the focused object, and
# "NAME<tab>NAME" of the window's object and its client area's, in the last
# dump.
win_focus() { awk -F'\t' '$1 == "focus" {print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6; exit}' "$WORK/dump"; }
win_window_name() { awk -F'\t' '$1 == "window" {print $2 "\t" $3; exit}' "$WORK/dump"; }
# A fresh dump once control N, named NAME, has the focus.
win_focus_on() { win_dump && [[ $(win_focus) == "$1"$'\t'*$'\t'"$2" ]]; }
win_expect_focus() { retry 50 win_focus_on "$1" "$2" || fail "$3: the focus is on '$(win_focus)', not $1 named '$2'"; }

# Worked by keys, as a screen reader user does, read from another process:
# the window is named by the series (the episode played) while its title
# stays empty; the unseen focus button is whitespace without a name and out
# of Tab's order; Tab reaches the links (and the list only while it is out);
# Alt+Down, Ctrl+Enter and F9 take the focus along, with its mark once a key
# was pressed; the play link is read as
# what plays, and the changes of its name and the window's are announced
# (the system announces the focus itself).
case_winfocus() {
  start_probed_viewer
  [[ $(win_window_name) == "$DEF"$'\t'"$DEF" ]] || fail "the window is read as '$(win_window_name)', not '$DEF'"
  [[ -z $(title) ]] || fail "the title bar shows '$(title)'"
  # Role 59: whitespace, which a screen reader passes by.
  local button=$'105\t59\tinvisible\t\t'
  [[ $(awk -F'\t' '$1 == "button" && $2 == 105 {print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6}' "$WORK/dump") == "$button" ]] ||
    fail "the focus button answers '$(grep '^button' "$WORK/dump")'"
  [[ $(win_focus) == "$button" ]] || fail "the focus starts on '$(win_focus)', not the unseen button"
  # The focus mark, a dotted frame, shows on a link's top row: none before a
  # key is pressed.
  marked() { (($(ink "$1" "$2" 100 1) > 0)); }
  ! marked 460 562 || fail "a focus mark shows on the list's link before any key"

  win_probe listen 60 >"$WORK/events" 2>"$WORK/listen-err" &
  local listener=$!
  retry 50 grep -q '^listening' "$WORK/events" || fail "the probe does not listen: $(cat "$WORK/listen-err")"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  xdotool key Tab
  win_expect_focus 80 "Список фильмов" "Tab from the unseen button"
  retry 20 marked 460 562 || fail "Tab leaves no focus mark on the list's link"
  [[ $(win_focus) == $'80\t30\tlinked,focusable,focused\tНажать\tСписок фильмов' ]] ||
    fail "the focused link answers '$(win_focus)'"
  xdotool key Tab
  win_expect_focus 0 "1. Начало" "Tab from the list's link"
  # None chosen yet: the first Alt+Down chooses the first title.
  xdotool key alt+Down alt+Down
  win_expect_focus 1 "2. Середина" "Alt+Down twice"
  xdotool key ctrl+Return
  retry 50 page_has "<iframe src='ep2.html'" || fail "Ctrl+Enter did not play the second episode"
  win_expect_focus 103 "2. Середина, воспроизводится" "Ctrl+Enter"
  [[ $(win_window_name) == "2. Середина"$'\t'"2. Середина" ]] || fail "the window is read as '$(win_window_name)'"
  # The list, slid in, is out of Tab's order: from the play link, the last
  # link, Tab goes round to the first.
  xdotool key Tab
  win_expect_focus 80 "Список фильмов" "Tab from the play link, the list slid in"
  xdotool key F9
  wait_width 850 || fail "F9 did not open the list"
  win_expect_focus 81 "Список фильмов" "F9"
  [[ $(win_focus) == 81$'\t'*expanded* ]] || fail "the list slid out is read as '$(win_focus)', not expanded"
  sleep 1
  xdotool key shift+Tab
  win_expect_focus 103 "2. Середина, воспроизводится" "Shift+Tab from the list"
  xdotool key Tab
  win_expect_focus 81 "Список фильмов" "Tab to the list slid out"
  xdotool key F9
  wait_width 570 || fail "F9 did not close the list"
  win_expect_focus 1 "2. Середина" "F9 in the list"
  retry 20 marked 10 326 || fail "no focus mark on the episode link F9 gave the focus to"
  kill "$listener" 2>/dev/null || true
  wait "$listener" 2>/dev/null || true
  # What a screen reader listening out of context was told.
  grep -q $'^event\tname\t103\t2. Середина, воспроизводится$' "$WORK/events" ||
    fail "no name change of the play link was announced; heard: $(cat "$WORK/events")"
  grep -q $'^event\tname\twindow\t2. Середина$' "$WORK/events" || fail "the window's new name was not announced"
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
}
