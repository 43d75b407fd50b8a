# The whole viewer under a virtual display, with a window manager and a
# notification area, in a fresh catalogue, driven by real X input.
#   viewer.sh TVSHELF CASE [DAMAGE_PROBE]
# The same cases run the Windows program under Wine when TVSHELF_WINE is set
# (tests/gui-windows). Wine has no browser engine here, so there the web
# view's pictures are not looked at: what it was told to show is, through
# the addresses given to Navigate2 (Wine's ieframe trace).
VIEWER=$(realpath "$1")
CASE=$2
DAMAGE_PROBE=${3:+$(realpath "$3")}
source "$(dirname "$0")/common.sh"
VIEWER_PID=""
WINE_MODE=${TVSHELF_WINE:+1}

fail() {
  echo "FAIL [$CASE]: $*" >&2
  [[ -n ${TVSHELF_FAIL_SHOT:-} ]] && import -window root "$TVSHELF_FAIL_SHOT"
  [[ -s $WORK/err ]] && { echo "--- viewer errors:" >&2; tail -20 "$WORK/err" >&2; }
  exit 1
}

# ---- the catalogue ----

# Writes UTF-8 text as the Windows-1251 file the viewer reads.
cp1251() { mkdir -p "$(dirname "$WORK/$1")" && iconv -f UTF-8 -t CP1251 >"$WORK/$1"; }
# A picture of one colour: solid PATH WIDTH HEIGHT R,G,B
solid() {
  mkdir -p "$(dirname "$WORK/$1")"
  convert -size "$2x$3" "xc:rgb($4)" "$WORK/$1"
}
# A page of one colour, for an episode address.
page() { printf '<body style="margin:0;background:rgb(%s)"></body>\n' "$2" >"$WORK/$1"; }

DEF="Звездные врата Вселенная сезон 1"
POSTER=200,40,40
OTHER_POSTER=40,40,200
STILL1=30,160,60
STILL3=220,200,20
EP7=120,20,160

make_catalogue() {
  cp1251 "film/список_фильмов.txt" <<EOT
[список фильмов]
Название 0=Другой
Название 1=Первобытное
Название 2=$DEF
EOT
  cp1251 "film/$DEF/$DEF.txt" <<EOT
[$DEF]
0=1. Начало
1=2. Середина
2=07 Серия
[Series]
0=ep1.html
1=ep2.html
2=ep3.html
3=ep4.html
4=ep5.html
5=ep6.html
6=ep7.html
[описание]
1=Первое описание
3=Третье описание
EOT
  cp1251 "film/Другой/Другой.txt" <<EOT
[Другой]
0=1 Другой пилот
[Series]
0=ep1.html
EOT
  solid "film/$DEF.png" 480 280 "$POSTER"
  solid "film/Другой.png" 480 280 "$OTHER_POSTER"
  solid "film/$DEF/$DEF/1.jpg" 60 40 "$STILL1"
  solid "film/$DEF/$DEF/3.jpg" 80 50 "$STILL3"
  page ep7.html "$EP7"
  for k in 1 2 3 4 5 6; do page "ep$k.html" "90,90,90"; done
}

# ---- the desktop ----

start_desktop() {
  start_wm
  start_tray
  if [[ -n $WINE_MODE ]]; then
    # Wine's desktop process (the notification area's host) belongs to the
    # display it was started on: start the prefix's server afresh here.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1 || true
  fi
}

# The viewer's main window.
find_window() { find_main_window "$VIEWER_PID"; }

# Starts the viewer in $WORK, or from the folder $FROM with the arguments given;
# its errors (under Wine, the web view's trace) go to $WORK/err, or $WORK/$LOG.
# Under Wine, $WINE_TRACE names more trace channels than ieframe's.
start_viewer() {
  if [[ -n $WINE_MODE ]]; then
    (cd "${FROM:-$WORK}" && WINEDEBUG=-all,trace+ieframe${WINE_TRACE:+,$WINE_TRACE} exec wine "$VIEWER" "$@" \
      >"$WORK/out" 2>"$WORK/${LOG:-err}") &
  else
    (cd "${FROM:-$WORK}" && exec "$VIEWER" "$@" >"$WORK/out" 2>"$WORK/${LOG:-err}") &
  fi
  VIEWER_PID=$!
  PIDS+=("$VIEWER_PID")
  retry 300 find_window || fail "the viewer window did not appear"
  read -r OX OY CW CH < <(geometry)
}

# Starts the viewer through its desktop entry, as a menu (no argument) or a
# file manager's "Open with" (a folder) does, from the folder $FROM; the entry
# finds "tvshelf" on PATH.
ENTRY=$(realpath "$(dirname "$0")/../../resources/tvshelf.desktop")
find_entry_window() { find_wide_window --class tvshelf; }
launch_entry() {
  mkdir -p "$WORK/bin"
  ln -sf "$VIEWER" "$WORK/bin/tvshelf"
  (cd "${FROM:-$WORK}" && PATH="$WORK/bin:$PATH" gio launch "$ENTRY" "$@" >"$WORK/out" 2>"$WORK/err") ||
    fail "gio launch failed"
  retry 300 find_entry_window || fail "the viewer window did not appear"
  VIEWER_PID=$(xdotool getwindowpid "$WIN")
  PIDS+=("$VIEWER_PID")
  read -r OX OY CW CH < <(geometry)
}

# Absolute position and size of the client area.
geometry() {
  xwininfo -id "$WIN" | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# A left click at a point of the client area.
click() { xdotool mousemove $((OX + $1)) $((OY + $2)) click 1; }

# The colour of the client pixel at x,y as "r,g,b" (pixel takes screen
# coordinates).
client_pixel() { pixel $((OX + $1)) $((OY + $2)); }
# True when the pixel is within 4 of each channel of the colour (JPEG stills
# are not exact).
pixel_is() {
  local got
  got=$(client_pixel "$1" "$2")
  [[ -n $got ]] || return 1
  awk -v a="$got" -v b="$3" 'BEGIN {split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d > 4 || d < -4) exit 1 } }'
}
wait_pixel() { retry "${4:-100}" pixel_is "$1" "$2" "$3" || fail "pixel $1,$2 is $(client_pixel "$1" "$2"), not $3"; }

# Pixels of a client rectangle that differ from the background.
ink() {
  import -window root -crop "$3x$4+$((OX + $1))+$((OY + $2))" +repage -depth 8 txt:- 2>/dev/null |
    awk 'NR > 1 && $0 !~ /\(10,10,10/ {n++} END {print n+0}'
}

# xprop prints a title's UTF-8 bytes as octal escapes unless its own locale is
# UTF-8, and a fresh machine's root session has no locale set: its locale is
# given wherever a title is read.
title() { LC_ALL=C.UTF-8 xprop -id "$WIN" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

page_has() { grep -q -- "$1" "$WORK/111.htm" 2>/dev/null; }

# The address of the page file as Windows' UrlCreateFromPathW makes it from
# the Unicode path on drive Z: blanks, "#", "%" and the like escaped, letters
# as they are; written as Wine's trace shows a wide string, characters
# outside printable ASCII as a backslash and four hex digits.
PAGE_ADDRESS=$(python3 - "$WORK" <<'EOF'
import sys
url = "file:///Z:" + "".join("%%%02X" % ord(c) if c in " #%&[]{}^`" else c for c in sys.argv[1]) + "/111.htm"
print("".join(c if 32 <= ord(c) < 127 else "\\%04x" % ord(c) for c in url))
EOF
)

# How many times the web view was told to show the page file ($LOG: of the
# viewer that logs there).
navigations() { grep 'Navigate2' "$WORK/${LOG:-err}" 2>/dev/null | grep -cF -- "L\"$PAGE_ADDRESS\"" || true; }
navigated_more_than() { (($(navigations) > $1)); }

# Waits until the web view shows the colour at x,y; under Wine, until it has
# been told to show the page file more than $4 times.
view_shows() {
  if [[ -n $WINE_MODE ]]; then
    retry 100 navigated_more_than "${4:-0}" ||
      fail "the web view was not sent to $PAGE_ADDRESS (navigations: $(navigations); last: $(grep Navigate2 "$WORK/err" | tail -1))"
  else
    wait_pixel "$1" "$2" "$3" 300
  fi
}

# The tray icon's window: the viewer's small window inside the notification
# area (under Wine, a window of Wine's desktop process, explorer.exe).
find_icon() {
  local w windows
  if [[ -n $WINE_MODE ]]; then
    windows=$(xdotool search --onlyvisible --classname explorer.exe 2>/dev/null)
  else
    windows=$(xdotool search --onlyvisible --pid "$VIEWER_PID" 2>/dev/null)
  fi
  for w in $windows; do
    if (($(xwininfo -id "$w" | awk '/Width:/ {print $2}') < 100)); then
      ICON=$w
      return 0
    fi
  done
  return 1
}

# True when a 240 x 40 screen area from x,y holds something other than the
# black root window.
menu_drawn() {
  local x=$1 y=$2
  ((x < 0)) && x=0
  (($(import -window root -crop "240x40+$x+$y" +repage -depth 8 txt:- 2>/dev/null |
    awk 'NR > 1 && $0 !~ /\(0,0,0/ {n++} END {print n+0}') > 100))
}

# A right click on the tray icon; waits for the menu.
open_tray_menu() {
  retry 50 find_icon || fail "no tray icon"
  read -r ix iy iw ih < <(xwininfo -id "$ICON" | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  local before
  before=$( (xdotool search --onlyvisible --pid "$VIEWER_PID" 2>/dev/null || true) | wc -l)
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
  if [[ -n $WINE_MODE ]]; then
    # Wine's menu window names no process: look for it on the screen, below
    # the notification area around the pointer.
    retry 50 menu_drawn $((ix - 200)) $((iy + ih + 2)) || fail "the tray menu did not open"
  else
    retry 50 sh -c "[ \$(xdotool search --onlyvisible --pid $VIEWER_PID | wc -l) -gt $before ]" ||
      fail "the tray menu did not open"
  fi
  sleep 0.3
}

# Quits through the tray menu's second item and checks the exit.
quit_through_tray() {
  open_tray_menu
  if [[ -n $WINE_MODE ]]; then
    # Wine's menu takes no keys while the window is minimised: click the
    # item. The icon sits at the screen's right edge, so the menu opens to
    # the left of the pointer; "Выход" is its third row.
    xdotool mousemove $((ix + iw / 2 - 30)) $((iy + ih / 2 + 35)) click 1
  else
    xdotool key Down Down Return
  fi
  local status=0
  for _ in $(seq 100); do kill -0 "$VIEWER_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$VIEWER_PID" 2>/dev/null && fail "the viewer did not end"
  wait "$VIEWER_PID" || status=$?
  [[ $status == 0 ]] || fail "exit status $status"
  # "kept": the page in the folder is not this viewer's to delete.
  [[ ${1:-} == kept || ! -e $WORK/111.htm ]] || fail "111.htm left behind"
}

BG=10,10,10
VIEW_X=$((40 + 240)) VIEW_Y=$((20 + 60))

# ---- the cases ----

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

case_slide() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 480 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "did not open to 850"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 850 580" ]] || fail "open: $x $y $w $h (was $OX $OY)"
  wait_pixel 700 300 21,21,21
  wait_pixel 847 300 "$BG"
  (($(ink 575 10 270 18) > 20)) || fail "no series names in the list"
  click 480 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 570 ]" || fail "did not close to 570"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 570 580" ]] || fail "closed: $x $y $w $h"

  # A click on an episode link and a close request during a slide are lost.
  click 480 569
  click 20 $((342 + 7))
  wmctrl -i -c "$WIN"
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "did not open to 850"
  sleep 0.5
  (($(ink 360 450 180 15) == 0)) || fail "the episode click during the slide was handled"
  xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && fail "the close request during the slide was handled"
  true
}

x_width() { xwininfo -id "$WIN" | awk '/Width:/ {print $2}'; }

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
      retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = $to ]" ||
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
  retry 200 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = $to ]" || fail "did not slide to $to"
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
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "the list did not open"
  # Episode 2 has no still: the view goes empty and keeps its size.
  click 20 $((326 + 7))
  wait_pixel 400 400 "$BG"
  sleep 0.3
  [[ $(cursor_at 500 569) == pointer ]] || fail "no hand over the list link after an episode without a still"
  click 500 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 570 ]" || fail "the list did not close"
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
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "did not open to 850"
  sleep 0.3
  read -r x y w h < <(geometry)
  [[ "$x $y $w $h" == "$OX $OY 850 580" ]] || fail "open: $x $y $w $h (was $OX $OY)"
  click 480 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 570 ]" || fail "did not close to 570"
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

# The row height of the list: the first grid line below its top.
first_grid_line() {
  import -window root -crop "1x100+$((OX + 700))+$((OY + 10))" +repage -depth 8 txt:- |
    awk -F'[,:]' 'NR > 1 && !found && $0 ~ /\(35,35,35/ {print $2; found = 1}'
}

case_series() {
  make_catalogue
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 480 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "did not open"
  sleep 0.3
  local row
  row=$(first_grid_line)
  [[ -n $row ]] && ((row > 8)) || fail "no grid line in the list"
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

# Colours of the pages the web view is given in the case below.
WEB=200,120,40 GREEN=32,192,64 BLOCKED=0,255,0 LEAKED=255,0,0

# True when the pixel is within $4 of each channel of the colour (a decoded
# video frame is not exact).
pixel_near() {
  local got
  got=$(client_pixel "$1" "$2")
  [[ -n $got ]] || return 1
  awk -v a="$got" -v b="$3" -v t="$4" 'BEGIN {split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d > t || d < -t) exit 1 } }'
}

# Chooses episode link $1 (from 0) and plays it.
play_episode() {
  click 20 $((310 + 16 * $1 + 7))
  sleep 0.3
  click 365 457
}

# Serves $WORK/site on a loopback port; sets PORT.
serve_site() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/site" >"$WORK/http" 2>&1 &
  PIDS+=($!)
  retry 100 grep -q 'port' "$WORK/http" || fail "no HTTP server"
  PORT=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/http" | head -1)
}

# What pages in the view can and cannot reach: the poster, a web page, a
# local page and a local video in the episode frame all show; a local page
# cannot read a local file, neither by fetch nor by XMLHttpRequest; markup in
# the online base is no markup in the player page.
case_webaccess() {
  make_catalogue
  mkdir -p "$WORK/site"
  page site/web.html "$WEB"
  serve_site
  echo "SECRET $RANDOM" >"$WORK/secret.txt"
  cat >"$WORK/spy.html" <<EOT
<body style="margin:0;background:rgb(90,90,90)"><script>
var secret = 'file://$WORK/secret.txt';
var byFetch = fetch(secret).then(function (r) { return r.text(); })
  .then(function (t) { return t.indexOf('SECRET') >= 0; }, function () { return false; });
var byRequest = new Promise(function (done) {
  try {
    var x = new XMLHttpRequest();
    x.onload = function () { done(x.responseText.indexOf('SECRET') >= 0); };
    x.onerror = function () { done(false); };
    x.open('GET', secret);
    x.send();
  } catch (e) { done(false); }
});
Promise.all([byFetch, byRequest]).then(function (r) {
  document.body.style.background = r[0] || r[1] ? 'rgb($LEAKED)' : 'rgb($BLOCKED)';
});
</script></body>
EOT
  cp "$(dirname "$0")/../data/video/green.webm" "$WORK/clip.webm"
  cp1251 "film/$DEF/$DEF.txt" <<EOT
[$DEF]
0=1. Веб
1=2. Шпион
2=3. Видео
[Series]
0=http://127.0.0.1:$PORT/web.html
1=spy.html
2=clip.webm
EOT
  start_desktop
  start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300

  play_episode 0
  wait_pixel "$VIEW_X" "$VIEW_Y" "$WEB" 200
  play_episode 1
  spy_done() { pixel_is "$VIEW_X" "$VIEW_Y" "$BLOCKED" || pixel_is "$VIEW_X" "$VIEW_Y" "$LEAKED"; }
  retry 200 spy_done || fail "the local page's script did not finish: pixel $(client_pixel "$VIEW_X" "$VIEW_Y")"
  pixel_is "$VIEW_X" "$VIEW_Y" "$BLOCKED" || fail "a local page read a local file"
  play_episode 2
  retry 300 pixel_near $((40 + 240)) $((20 + 140)) "$GREEN" 24 ||
    fail "the local video does not show: pixel $(client_pixel $((40 + 240)) $((20 + 140)))"

  # The player page, with markup in the base: the page shows, nothing runs.
  local base='http://v.test/ x=1><script>document.body.style.background="red"</script>'
  printf 'x\n<embed flashvars="file=%sid-7/play/pervobitnoe.xml">\n' "$base" >"$WORK/listing.html"
  printf '[online]\r\nlisting=listing.html\r\nbase=%s\r\n' "$base" >"$WORK/film/online.txt"
  click 480 569
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "the list did not open"
  sleep 0.3
  local row
  row=$(first_grid_line)
  click 600 $((10 + row + row / 2))
  retry 100 page_has "id-7/play/pervobitnoe.xml" || fail "no player page with the identifier"
  page_has "<script" && fail "markup of the base stands in the player page"
  sleep 1
  wait_pixel "$VIEW_X" "$VIEW_Y" "$BG" 50
}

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
  retry 100 sh -c "[ \"\$(xwininfo -id $WIN | awk '/Width:/ {print \$2}')\" = 850 ]" || fail "did not open"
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

# Everything under a folder: each entry's kind, path and size, then each
# file's checksum.
tree_state() {
  (cd "$1" && find . -printf '%y %p %s %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# Pages in the episode frame try to make the web view save a file named like
# one the user has, in the Downloads folder and in the home folder: a link
# with a "download" attribute, a frame sent to an attachment, redirects to
# one, content the view cannot show, data: frames (the pages are served by
# tests/gui/attachment_server.py; the frame's own address is a redirect to an
# attachment or a data: page). Nothing under the home folder changes: no file
# is replaced, deleted or added. $1: "userdirs" for a user-dirs file naming
# Downloads, "plain" for none (WebKit would then save into the home folder).
downloads_refused() {
  make_catalogue
  local home=$WORK/home
  mkdir -p "$home/Downloads" "$WORK/xdg-cache" "$WORK/xdg-data" "$WORK/xdg-state" "$WORK/xdg-config"
  echo "the user's own notes" >"$home/notes.txt"
  echo "the user's downloaded notes" >"$home/Downloads/notes.txt"
  local config=$WORK/xdg-config
  if [[ $1 == userdirs ]]; then
    config=$home/.config
    mkdir -p "$config"
    # shellcheck disable=SC2016 # "$HOME" is the file's own notation, not expanded here
    echo 'XDG_DOWNLOAD_DIR="$HOME/Downloads"' >"$config/user-dirs.dirs"
  fi
  python3 -u "$(dirname "$0")/attachment_server.py" >"$WORK/http" 2>&1 &
  PIDS+=($!)
  retry 100 grep -q '^port' "$WORK/http" || fail "no HTTP server"
  local port data
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$WORK/http")
  data=$(printf '%s' "<a id=d href='data:text/plain,EVIL' download='notes.txt'>d</a><script>document.getElementById('d').click()</script>" | base64 -w0)
  cp1251 "film/$DEF/$DEF.txt" <<EOT
[$DEF]
0=1. Страница
1=2. Перенаправление
2=3. Данные
[Series]
0=http://127.0.0.1:$port/page.html
1=http://127.0.0.1:$port/redirect
2=data:text/html;base64,$data
EOT
  tree_state "$home" >"$WORK/before"
  start_desktop
  HOME=$home XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$WORK/xdg-cache XDG_DATA_HOME=$WORK/xdg-data \
    XDG_STATE_HOME=$WORK/xdg-state start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300

  play_episode 1
  retry 100 grep -q '^/attach$' "$WORK/http" || fail "the frame did not follow the redirect: $(tr '\n' ' ' <"$WORK/http")"
  play_episode 2
  sleep 1
  play_episode 0
  retry 100 grep -q '^/done$' "$WORK/http" || fail "the page did not run: $(tr '\n' ' ' <"$WORK/http")"
  retry 100 sh -c "[ \$(grep -c '^/redirect\$' '$WORK/http') -ge 3 ]" ||
    fail "the page did not navigate itself: $(tr '\n' ' ' <"$WORK/http")"
  for p in /attach /dl/notes.txt; do
    grep -q "^$p\$" "$WORK/http" || fail "$p was not asked for: $(tr '\n' ' ' <"$WORK/http")"
  done
  # What a download would do happens within moments of its response; give it
  # ample time before looking.
  sleep 3
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
  tree_state "$home" >"$WORK/after"
  diff "$WORK/before" "$WORK/after" >&2 || fail "the home folder changed (above: < before, > after)"
}
case_download_userdirs() { downloads_refused userdirs; }
case_download_plain() { downloads_refused plain; }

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

# ---- a catalogue folder the viewer cannot write to, and two viewers in one ----

# The viewer's own folder for pages ($XDG_RUNTIME_DIR), outside $WORK.
use_runtime_folder() {
  RUN=$(mktemp -d)
  export XDG_RUNTIME_DIR=$RUN
  trap 'rm -rf "$RUN"; cleanup' EXIT
}
user_pages() { find "$RUN/tvshelf" -type f 2>/dev/null | sort; }

# Runs a command in $WORK with $WORK read-only for it alone: a read-only bind
# mount in a mount namespace of its own (the tests run as root, whom folder
# permissions would not stop). The output files are opened outside it. Call
# it in a subshell: the command takes the subshell's place (and number).
in_readonly_work() {
  exec unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && cd "$1" && shift && exec "$@"' \
    sh "$WORK" "$@"
}

# The read-only folder, with and without a page an earlier run left there:
# the viewer shows its own pages from its own folder, with the catalogue's
# pictures and episode pages found through the page's base address.
readonly_folder() {
  make_catalogue
  local stale=0,200,200
  [[ $1 == stale ]] && page 111.htm "$stale"
  use_runtime_folder
  start_desktop
  (in_readonly_work "$VIEWER" >"$WORK/out" 2>"$WORK/err") &
  VIEWER_PID=$!
  PIDS+=("$VIEWER_PID")
  retry 300 find_window || fail "the viewer window did not appear"
  read -r OX OY CW CH < <(geometry)
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  local own=$RUN/tvshelf/111-$VIEWER_PID.htm
  [[ -f $own ]] || fail "no page in the user's folder: $(user_pages)"
  grep -q "^<base href='file://localhost$WORK/'>" "$own" || fail "no base address: $(head -c 200 "$own")"
  click 20 $((342 + 7))
  click 365 457
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300
  grep -q "<iframe src='ep7.html'" "$own" || fail "the episode page is not in the user's folder"
  quit_through_tray kept
  [[ -z $(user_pages) ]] || fail "pages left in the user's folder: $(user_pages)"
  if [[ $1 == stale ]]; then
    grep -q "$stale" "$WORK/111.htm" || fail "the old page changed"
  fi
  # The checker says where the pages go.
  local report
  report=$(in_readonly_work "$(dirname "$VIEWER")/tvshelf-check" 2>&1) || true
  grep -q "folder-read-only" <<<"$report" || fail "the checker does not tell: $report"
  grep -qF "$RUN/tvshelf/" <<<"$report" || fail "the checker does not say where: $report"
}
case_readonly() { readonly_folder plain; }
case_readonly_stale() { readonly_folder stale; }

# Moves the window $WIN to x,y of the screen and reads its geometry again.
move_window() {
  xdotool windowmove "$WIN" "$1" "$2"
  # The frame lands at x,y; the client area a border further in.
  moved() { read -r OX OY CW CH < <(geometry) && ((OX >= $1 && OX < $1 + 30)); }
  retry 100 moved "$1" || fail "the window did not move to $1 ($OX)"
}

# Two viewers in one folder: the first keeps the folder's page, the second
# writes its own in the user's folder; neither's clicks or exit touch the
# other's page, and the folder's page names are free again once the first
# is killed.
case_twoviewers() {
  [[ -n $WINE_MODE ]] && { twoviewers_wine; return; }
  make_catalogue
  use_runtime_folder
  start_desktop
  start_viewer
  local first=$VIEWER_PID first_win=$WIN
  move_window 0 100
  local fx=$OX fy=$OY
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  cp "$WORK/111.htm" "$WORK/first.htm"

  start_viewer
  move_window 640 100
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -f $RUN/tvshelf/111-$VIEWER_PID.htm ]] || fail "the second viewer's page is not in the user's folder: $(user_pages)"
  click 20 $((342 + 7))
  click 365 457
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer's click changed the first one's page"
  quit_through_tray kept
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer's exit took the first one's page"
  [[ -z $(user_pages) ]] || fail "pages left in the user's folder: $(user_pages)"

  # The first one goes on showing and changing its own page.
  VIEWER_PID=$first WIN=$first_win OX=$fx OY=$fy
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 20 $((342 + 7))
  click 365 457
  retry 50 page_has "<iframe src='ep7.html'" || fail "the first viewer's episode page is not in the folder"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300

  # Killed, it holds nothing: the next viewer writes in the folder again.
  kill -9 "$first"
  wait "$first" 2>/dev/null || true
  start_viewer
  retry 100 page_has "<img src='film/" || fail "the next viewer's page is not in the folder"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -z $(user_pages) ]] || fail "the next viewer wrote to the user's folder: $(user_pages)"
  quit_through_tray
}

# Under Wine, where the web view's pictures are not looked at: the second
# viewer is sent to a page of its own in the user's temporary folder, never
# to the folder's page, which stays the first one's; once the first is
# killed, its lock file is gone and the next viewer uses the folder again.
twoviewers_wine() {
  make_catalogue
  start_desktop
  start_viewer
  local first=$VIEWER_PID
  retry 100 navigated_more_than 0 || fail "the first viewer did not show the folder's page"
  [[ -f $WORK/111.htm.lock ]] || fail "no lock file"
  cp "$WORK/111.htm" "$WORK/first.htm"

  LOG=err2 start_viewer
  own_page_shown() { grep Navigate2 "$WORK/err2" | grep -q 'tvshelf/111-[0-9]*\.htm'; }
  retry 100 own_page_shown || fail "the second viewer showed no page of its own: $(grep Navigate2 "$WORK/err2" | tail -1)"
  (($(LOG=err2 navigations) == 0)) || fail "the second viewer was sent to the folder's page"
  local own
  own=$(grep Navigate2 "$WORK/err2" | grep -o '111-[0-9]*\.htm' | tail -1)
  own=$(find "$WINEPREFIX/drive_c" -path "*/tvshelf/$own" | head -1)
  [[ -n $own ]] || fail "no page in the user's temporary folder"
  grep -q "^<base href='file://localhost/Z:/" "$own" || fail "no base address: $(head -c 200 "$own")"
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer changed the first one's page"

  kill -9 "$first"
  wait "$first" 2>/dev/null || true
  retry 100 sh -c "[ ! -e '$WORK/111.htm.lock' ]" || fail "the killed viewer's lock file stayed"
  LOG=err3 start_viewer
  LOG=err3 retry 100 navigated_more_than 0 || fail "the next viewer did not use the folder's page"
}

"case_$CASE"
echo PASS
