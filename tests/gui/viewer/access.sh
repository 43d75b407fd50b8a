# Assistive technology: what a screen reader finds in the window, read over
# AT-SPI as it reads it.
# Sourced by viewer.sh.

# Debian's Python, which has Debian's AT-SPI bindings (another python3 may
# come first on PATH).
ATSPI_TREE=(/usr/bin/python3 "$(realpath "$(dirname "${BASH_SOURCE[0]}")/../atspi_tree.py")")

# A session bus of the case's own, on which the viewer asks for the
# accessibility bus (started then by the bus itself); the viewer's bridge to
# it is on.
start_session_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  export DBUS_SESSION_BUS_ADDRESS
  PIDS+=("$(sed -n 2p <<<"$out")")
  unset NO_AT_BRIDGE
}

# The accessibility bus's launcher, once started, ends with the case.
stop_accessibility_bus_with_case() {
  local pid
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.Bus 2>/dev/null | awk '/uint32/ {print $2}')
  [[ -n $pid ]] && PIDS+=("$pid")
  true
}

# Reads the viewer's tree into $WORK/tree.
read_tree() { "${ATSPI_TREE[@]}" "$VIEWER_PID" >"$WORK/tree" 2>"$WORK/tree.err"; }

# The tree's line of the first object of ROLE named NAME (NAME* : a name that
# begins with NAME), without its indentation.
node_line() {
  local want="$1 '$2' ["
  [[ $2 == *'*' ]] && want="$1 '${2%\*}"
  awk -v want="$want" '{ s = $0; sub(/^ +/, "", s); if (index(s, want) == 1) { print s; exit } }' "$WORK/tree"
}

# node ROLE NAME [STATE...] [-STATE...]: the tree holds an object of ROLE named
# NAME that has every STATE and none of the -STATEs.
node() {
  local line state
  line=$(node_line "$1" "$2")
  [[ -n $line ]] || return 1
  local have=" ${line##*[}"
  have=${have%]}" "
  shift 2
  for state; do
    if [[ $state == -* ]]; then
      [[ $have != *" ${state#-} "* ]] || return 1
    else
      [[ $have == *" $state "* ]] || return 1
    fi
  done
}
expect_node() { node "$@" || fail "no $1 '$2' with ${*:3} in the tree:$(printf '\n%s' "$(cat "$WORK/tree")")"; }
# Reads the tree until it holds the node (the viewer answers as its own
# event loop gets to it).
tree_has() { read_tree && node "$@"; }
wait_node() { retry 100 tree_has "$@" || expect_node "$@"; }

# The objects that are showing, as "role 'name'", one a line, sorted; the
# description, a long text, by its first word.
showing() {
  sed -n 's/^ *\(.*\) \[\(.* \)\{0,1\}showing\( .*\)\{0,1\}\]$/\1/p' "$WORK/tree" |
    sed "s/^label 'Экспедиция .*'$/label 'Экспедиция…'/" | LC_ALL=C sort
}

# Every control that shows is read with the role and name it is seen with,
# and nothing else shows: the empty episode slots and play link, and the
# list slid in beyond the window's edge, are not announced. The window is
# read by its series though its title is empty; the hidden focus button is a
# nameless filler, never read; the list is "Список фильмов", collapsed while
# slid in and expanded out, and F9 puts the focus in it. The action
# "click" of an episode link does what a click does: the still and the
# description change, and the still and the play link are named by the
# episode. In the list, the row the arrow keys select is selected and
# focused. The online layout's hidden controls are not showing, and the web
# view is named by the window's new title. (The web view's states are its
# page's, which the web engine answers; they are not looked at.)
case_atspi() {
  make_catalogue
  start_session_bus
  start_desktop
  start_viewer
  view_shows "$VIEW_X" "$VIEW_Y" "$POSTER"
  wait_node link 'Список фильмов' showing
  stop_accessibility_bus_with_case
  cp "$WORK/tree" "$WORK/tree.start"
  showing >"$WORK/showing"
  LC_ALL=C sort >"$WORK/showing.want" <<EOT
frame '$DEF'
panel ''
label 'Звездные врата: Вселенная сезон 1'
panel ''
link 'Список фильмов'
link '1. Начало'
link '2. Середина'
link '07 Серия'
panel ''
filler ''
image '1. Начало'
label 'Экспедиция…'
EOT
  diff -u "$WORK/showing.want" "$WORK/showing" >&2 || fail "the objects showing at start-up are not the controls seen"
  expect_node link "" -showing -visible
  expect_node "document frame" ""
  expect_node list "Список фильмов" -showing collapsed
  expect_node link '1. Начало' focusable
  ! node "push button" '*' || fail "the hidden focus button is read"
  expect_node "list item" "Другой" -showing
  expect_node "list item" "$DEF" -showing

  # An episode through its link's action, as a screen reader works it.
  local description_before
  description_before=$(import -window root -crop "550x80+$((OX + 10))+$((OY + 480))" +repage -depth 8 rgb:- | md5sum)
  "${ATSPI_TREE[@]}" "$VIEWER_PID" click '07 Серия' || fail "the link's click action failed"
  wait_pixel $((344 + 75)) $((310 + 45)) "$STILL3"
  wait_node image '07 Серия' showing
  expect_node label 'Третье описание' showing
  expect_node link '07 Серия' showing
  [[ $(grep -c "^ *link '07 Серия' \[" "$WORK/tree") == 2 ]] || fail "the play link is not named by the episode"
  [[ $(import -window root -crop "550x80+$((OX + 10))+$((OY + 480))" +repage -depth 8 rgb:- | md5sum) != \
    "$description_before" ]] || fail "the description did not change on screen"

  # The list, slid out and worked by keys.
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  xdotool key F9
  wait_width 850 || fail "F9 did not open the list"
  sleep 1
  # F9 put the focus in the list.
  xdotool key Home Down
  wait_node "list item" 'Первобытное' showing selected focused
  expect_node list "Список фильмов" showing focused expanded
  expect_node "list item" 'Другой' showing -selected -focused

  # The online layout hides the episode's controls.
  xdotool key Return
  retry 50 bash -c "LC_ALL=C.UTF-8 xprop -id $WIN _NET_WM_NAME | grep -q 'Первобытное'" || fail "title is '$(title)'"
  wait_node "document frame" 'Первобытное'
  expect_node frame 'Первобытное'
  # ... and what belonged to the series left is cleared: no title, still
  # or description of it is read any more.
  expect_node link '' -showing -visible
  ! node link '1. Начало' || fail "a title of the series left is still read"
  ! node image '07 Серия' || fail "the still of the series left is still read"
  ! node label 'Третье описание' || fail "the description of the series left is still read"
  expect_node link 'Список фильмов' showing
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
}
