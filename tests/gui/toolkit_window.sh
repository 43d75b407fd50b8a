# The main window under a window manager: placement, fixed size, title-bar
# requests, title bytes, client width changes, close requests, background.
source "$(dirname "$0")/lib.sh"
start_wm
start_tray
start_probe

read -r sw sh < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
read -r fl fr ft fb < <(xprop -id "$WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r x y w h < <(client_geometry)
[[ "$w $h" == "570 580" ]] || fail "client area is ${w}x$h, not 570x580"
ox=$(((sw - (570 + fl + fr)) / 2))
oy=$(((sh - (580 + ft + fb)) / 2))
[[ "$x $y" == "$((ox + fl)) $((oy + ft))" ]] ||
  fail "client at $x,$y; centred outer window would put it at $((ox + fl)),$((oy + ft))"

hints=$(xprop -id "$WIN" WM_NORMAL_HINTS)
grep -q "minimum size: 570 by 580" <<<"$hints" && grep -q "maximum size: 570 by 580" <<<"$hints" ||
  fail "window is resizable: $hints"
# Motif hints: functions move + close only; decorations border, title, menu.
xprop -id "$WIN" _MOTIF_WM_HINTS | grep -q "= 0x3, 0x24, 0x1a," || fail "title-bar request: $(xprop -id "$WIN" _MOTIF_WM_HINTS)"
xprop -id "$WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "window is not kept above"
icons=$(xprop -id "$WIN" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | sort -u | tr '\n' ' ')
for size in 16 32 48; do
  grep -q "Icon ($size x $size)" <<<"$icons" || fail "window icon lacks $size x $size: $icons"
done
# xprop prints the title's UTF-8 bytes as octal escapes unless its own locale
# is UTF-8 (a fresh machine's root session has none set).
[[ $(LC_ALL=C.UTF-8 xprop -id "$WIN" _NET_WM_NAME) =~ ^_NET_WM_NAME\(UTF8_STRING\)\ =\ *$ ]] || fail "title is not empty: $(LC_ALL=C.UTF-8 xprop -id "$WIN" _NET_WM_NAME)"

# The title keeps the exact Windows-1251 bytes and shows them as text.
run title "07 Серия"
wait_line '^title 303720d1e5f0e8ff$'
retry 50 sh -c "LC_ALL=C.UTF-8 xprop -id $WIN _NET_WM_NAME | grep -q '\"07 Серия\"'" || fail "title bar: $(LC_ALL=C.UTF-8 xprop -id "$WIN" _NET_WM_NAME)"

# The background colour where no control stands.
screenshot
for point in "2 300" "300 306" "565 575"; do
  set -- $point
  [[ $(shot_pixel $((x + $1)) $((y + $2))) == "10,10,10" ]] || fail "background at $point: $(shot_pixel $((x + $1)) $((y + $2)))"
done

# Client width: grows to the right only, keeps the height.
run width 850
wait_width 850 50 || fail "width 850 not reached"
read -r x2 y2 w2 h2 < <(client_geometry)
[[ "$x2 $y2 $w2 $h2" == "$x $y 850 580" ]] || fail "after width 850: $x2 $y2 $w2 $h2 (was at $x $y)"

# After the user moves the window, the width changes keep the new corner.
xdotool windowmove "$WIN" 20 40
retry 50 sh -c "xwininfo -id $WIN | grep -q 'Absolute upper-left X:  *$((20 + fl))\$'" || fail "window did not move"
read -r mx my _ _ < <(client_geometry)
run slide
wait_line '^slid 570$'
wait_width 570 50 || fail "width 570 not reached"
read -r x3 y3 w3 h3 < <(client_geometry)
[[ "$x3 $y3 $w3 $h3" == "$mx $my 570 580" ]] || fail "after the slide: $x3 $y3 $w3 $h3 (was at $mx $my)"
# The pauses saw the window drawn at (most of) its widths, both ways; under
# load some steps may go undrawn.
for n in $(sed -n 's/^drawn \([0-9]*\) of 71$/\1/p' "$WORK/out"); do
  ((n >= 35)) || fail "the window was drawn at only $n of the 71 widths of a slide"
done
(($(count_lines '^drawn ') == 2)) || fail "no drawing count for each direction"

# A close request is an event; the window stays and the probe minimises it.
wmctrl -i -c "$WIN"
wait_line '^event 16 100 -1$'
retry 50 sh -c "xprop -id $WIN _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN" || fail "window not minimised"
xwininfo -id "$WIN" >/dev/null || fail "window destroyed by a close request"

send quit
wait_line '^bye$'
echo PASS
