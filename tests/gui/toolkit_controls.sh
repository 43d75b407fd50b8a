# Controls as a person sees and uses them: texts, links (hover, underline,
# clicks), the image view, the focus order, and the web view in its clipping
# container loading a Windows-1251 page from a path with spaces and Cyrillic.
source "$(dirname "$0")/lib.sh"
start_wm
BACK=10,10,10 TEXT=137,127,98 WHITE=255,255,255

# A picture whose right half is transparent.
convert -size 40x30 xc:none -fill '#ff0000' -draw 'rectangle 0,0 19,29' PNG32:"$WORK/half.png"
convert -size 60x50 xc:'#00ff00' PNG24:"$WORK/green.png"
start_probe "$WORK/half.png"
read -r X Y _ _ < <(client_geometry)
xdotool mousemove $((X + 300)) $((Y + 420))
sleep 0.2
screenshot

# Leftmost and rightmost x (client coordinates) of pixels in colour $5 within
# a rectangle; colour "ink" is anything but the background.
extent() {
  local x0=$((X + $1)) y0=$((Y + $2))
  awk -F'[,: ()]+' -v x0="$x0" -v y0="$y0" -v x1=$((x0 + $3)) -v y1=$((y0 + $4)) -v c="$5" -v X="$X" '
    $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 && (c == "ink" ? ($3 "," $4 "," $5) != "10,10,10" : ($3 "," $4 "," $5) == c) {
      if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
    END { if (min == "") print "none"; else print min - X, max - X }' "$WORK/shot.txt"
}

# Image view at 344,310 with the picture's size: opaque red, transparent half.
[[ $(shot_pixel $((X + 349)) $((Y + 315))) == 255,0,0 ]] || fail "picture not drawn"
[[ $(shot_pixel $((X + 374)) $((Y + 335))) == $BACK ]] || fail "transparent half not see-through"

# Texts: back colour filled, centred title, left-aligned description.
read -r l r < <(extent 10 5 500 15 ink)
((l > 10 && r < 510 && (l + r) / 2 >= 257 && (l + r) / 2 <= 263)) || fail "title text not centred: $l..$r"
read -r l r < <(extent 10 480 550 80 ink)
((l >= 10 && l <= 12)) || fail "description not left-aligned: starts at $l"

# Link texts in the front colour; PlayLink's underline is as wide as its text.
[[ $(extent 10 358 170 15 "$TEXT") != none ]] || fail "link 3 shows no text"
underline=$(awk -F'[,: ()]+' -v X="$X" -v Y="$Y" -v c="$TEXT" '
  $1 >= X + 360 && $1 < X + 540 && $2 >= Y + 450 && $2 < Y + 465 && ($3 "," $4 "," $5) == c {n[$2]++; if ($1 > m[$2]) m[$2] = $1}
  END { for (y in n) if (n[y] >= 30) print y - Y, n[y], m[y] - X }' "$WORK/shot.txt" | sort -n | tail -1)
[[ -n $underline ]] || fail "no underline under PlayLink"
read -r uy un ur <<<"$underline"
ink=$(awk -F'[,: ()]+' -v X="$X" -v Y="$Y" -v uy="$uy" -v b="$BACK" '
  $1 >= X + 360 && $1 < X + 540 && $2 >= Y + 450 && $2 < Y + uy && ($3 "," $4 "," $5) != b && $1 > m {m = $1}
  END {print m - X}' "$WORK/shot.txt")
((un == ur - 360 + 1 && ur >= ink - 1 && ur <= ink + 2)) ||
  fail "underline at row $uy is $un pixels long to x $ur; text ink ends at x $ink"

# Hover colour under the pointer, front colour again when it leaves.
xdotool mousemove $((X + 20)) $((Y + 365))
sleep 0.3
screenshot
[[ $(extent 10 358 170 15 "$WHITE") != none && $(extent 10 358 170 15 "$TEXT") == none ]] ||
  fail "link 3 not in the hover colour under the pointer"

# Clicks: a release over a link, also an empty one, wherever the press was (on
# the background, on another link); nothing for other buttons or for a release
# away from the links.
xdotool click 1
wait_line '^event 13100 3 0$'
xdotool mousemove $((X + 100)) $((Y + 397)) click 1
wait_line '^event 13100 5 0$'
xdotool click 3
xdotool mousemove $((X + 20)) $((Y + 365)) mousedown 1 mousemove $((X + 20)) $((Y + 200)) mouseup 1
xdotool mousemove $((X + 300)) $((Y + 420)) mousedown 1 mousemove $((X + 20)) $((Y + 365)) mouseup 1
xdotool mousemove $((X + 100)) $((Y + 397)) mousedown 1 mousemove $((X + 20)) $((Y + 362)) mouseup 1
xdotool mousemove $((X + 500)) $((Y + 568)) click 1
wait_line '^event 13100 80 0$'
events=$(grep '^event' "$WORK/out" | tr '\n' ';')
[[ $events == "event 13100 3 0;event 13100 5 0;event 13100 3 0;event 13100 3 0;event 13100 80 0;" ]] ||
  fail "clicks gave $events"
xdotool mousemove $((X + 300)) $((Y + 420))
sleep 0.3
screenshot
[[ $(extent 10 358 170 15 "$TEXT") != none ]] || fail "link 3 kept the hover colour"

# Text bytes are kept exactly; a new picture resizes the view; none empties it.
run text 103 "12 Ёлка"
wait_line '^text 103 313220a8ebeae0$'
run picture "$WORK/green.png"
wait_line '^picture 1$'
run picture "$WORK/missing.png"
wait_line '^picture 0$'
sleep 0.3
screenshot
[[ $(extent 344 310 100 80 0,255,0) == none && $(extent 344 310 100 80 255,0,0) == none ]] ||
  fail "the view still shows a picture"
run picture "$WORK/green.png"
sleep 0.3
screenshot
[[ $(extent 344 310 100 80 0,255,0) == "344 403" ]] || fail "green picture spans $(extent 344 310 100 80 0,255,0)"

# The focus: the unseen button has it first (the viewer gives it there);
# Tab and Shift+Tab cycle through the links that show a text and, once it
# lies within the window, the list: never the 0x0 button, an empty link or
# the list slid in. The web view takes it by the mouse, but Tab leaves it and
# never comes back to it.
focus_is() {
  run focus
  grep '^focus' "$WORK/out" | tail -1 | grep -q "^focus $1\$"
}
focus_now() { run focus; grep '^focus' "$WORK/out" | tail -1 | cut -d' ' -f2; }
tab_steps() {
  local step key want
  for step; do
    read -r key want <<<"$step"
    xdotool key "$key"
    retry 20 focus_is "$want" || fail "$key gave the focus to $(focus_now), not $want"
  done
}
xdotool windowactivate --sync "$WIN" 2>/dev/null || true
retry 20 focus_is 105 || fail "the button does not have the first focus: $(focus_now)"
tab_steps "Tab 80" "Tab 3" "Tab 103" "Tab 80" "shift+Tab 103" "shift+Tab 3"
run width 850
sleep 0.5
tab_steps "Tab 103" "Tab 81" "Tab 80" "shift+Tab 81"
xdotool mousemove $((X + 100)) $((Y + 100)) click 1
retry 20 focus_is TvshelfWebView || fail "a click in the web view gave the focus to $(focus_now)"
for i in 1 2 3 4 5; do
  xdotool key Tab
  sleep 0.2
  [[ $(focus_now) =~ ^(80|3|103|81)$ ]] || fail "Tab after the web view gave the focus to $(focus_now)"
done
[[ $(shot_pixel "$X" "$Y") == "$BACK" ]] || fail "the 0x0 button can be seen"
# ... nor clicked: a click on its pixel leaves the focus where it is.
before=$(focus_now)
xdotool mousemove "$X" "$Y" click 1
sleep 0.3
focus_is "$before" || fail "a click on the client's first pixel moved the focus to $(focus_now)"
run width 570

# Long words break without added characters: a line of "I"s ends in an "I"
# (a tall stroke), never in a hyphen (a short one).
run text 104 "$(printf 'I%.0s' $(seq 400))"
run text 84 "$(printf 'I%.0s' $(seq 200))"
sleep 0.3
screenshot
# The height of the ink in the rightmost inked column of each line of a
# rectangle (client coordinates), one line per text line.
last_strokes() {
  awk -F'[,: ()]+' -v x0=$((X + $1)) -v y0=$((Y + $2)) -v x1=$((X + $1 + $3)) -v y1=$((Y + $2 + $4)) -v b="$BACK" '
    $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 && ($3 "," $4 "," $5) != b { ink[$1, $2] = 1; row[$2] = 1 }
    END {
      for (y = y0; y < y1; y++) if (row[y]) {
        if (!((y - 1) in row)) top = y
        if (!((y + 1) in row)) {
          right = -1
          for (x = x0; x < x1; x++) for (yy = top; yy <= y; yy++) if (ink[x, yy]) right = x
          h = 0
          for (yy = top; yy <= y; yy++) if (ink[right, yy]) h++
          print h
        }
      }
    }' "$WORK/shot.txt"
}
lines=$(last_strokes 10 480 550 80 | tr '\n' ' ')
(($(wc -w <<<"$lines") >= 3)) || fail "the long word did not wrap: line ends $lines"
for h in $lines; do ((h >= 5)) || fail "a line of the description ends in a short stroke: $lines"; done
lines=$(last_strokes 10 5 500 11 | tr '\n' ' ')
for h in $lines; do ((h >= 5)) || fail "the title line ends in a short stroke: $lines"; done

# The web view: a Windows-1251 page without a charset, in a folder with a "%",
# a space and Cyrillic letters, showing a picture with a Cyrillic name. The page
# turns green when it was decoded as Windows-1251.
dir="$WORK/папка с пробелом %41"
mkdir -p "$dir"
convert -size 50x40 xc:'#0000ff' PNG24:"$dir/кадр 1.png"
printf '%s' '<html><body style="margin:0;background:#ff0000"><span id="t">Ж</span>
<img src="кадр 1.png" style="position:absolute;left:300px;top:100px">
<script>if (document.getElementById("t").textContent.charCodeAt(0) == 0x416) document.body.style.background = "#00ff00";</script>
</body></html>' | iconv -f UTF-8 -t CP1251 >"$dir/стр 1.htm"
run navigate "$dir/стр 1.htm"
retry 100 pixel_is $((X + 45)) $((Y + 250)) 0,255,0 ||
  fail "page not shown decoded as Windows-1251: $(pixel $((X + 45)) $((Y + 250)))"
retry 50 pixel_is $((X + 365)) $((Y + 135)) 0,0,255 ||
  fail "picture of the page not shown"
screenshot
[[ $(extent 40 20 480 280 0,255,0) == "40 519" ]] || fail "web view spans $(extent 40 20 480 280 0,255,0)"
[[ $(shot_pixel $((X + 525)) $((Y + 100))) == "$BACK" ]] || fail "the container does not clip the web view"
run hide 83
retry 20 pixel_is $((X + 100)) $((Y + 100)) "$BACK" || fail "hidden container still shown"

send quit
wait_line '^bye$'
echo PASS
