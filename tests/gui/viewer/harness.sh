# The viewer display tests' catalogue, desktop and helpers: how a case builds
# its fresh catalogue, starts the viewer and looks at and drives its window.
# Sourced by viewer.sh.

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
