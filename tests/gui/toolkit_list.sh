# The series list: grid lines (also when empty), its events for clicks,
# double clicks, right clicks, keys and drags, and the selection they leave.
source "$(dirname "$0")/lib.sh"
start_wm
LINE=35,35,35 LISTBACK=21,21,21 BACK=10,10,10
start_probe
run width 850
wait_width 850 50 || fail "width 850 not reached"
read -r X Y _ _ < <(client_geometry)
xdotool mousemove $((X + 100)) $((Y + 570))
screenshot

# Rows (client y) in column 700 that show the line colour.
line_rows() {
  awk -F'[,: ()]+' -v x=$((X + 700)) -v Y="$Y" -v c="$LINE" '$1 == x && ($3 "," $4 "," $5) == c {print $2 - Y}' \
    "$WORK/shot.txt" | sort -n | tr '\n' ' '
}
read -ra rows <<<"$(line_rows)"
((${#rows[@]} >= 20)) || fail "empty list shows ${#rows[@]} grid lines: ${rows[*]}"
ROW=$((rows[1] - rows[0]))
for ((i = 1; i < ${#rows[@]}; i++)); do
  ((rows[i] - rows[i - 1] == ROW)) || fail "grid lines not evenly spaced: ${rows[*]}"
done
((rows[0] == 10 + ROW - 1 && rows[${#rows[@]} - 1] + ROW >= 570)) || fail "grid lines do not span the list: ${rows[*]}"
[[ $(shot_pixel $((X + 700)) $((Y + 12))) == "$LISTBACK" ]] || fail "list back colour"
[[ $(shot_pixel $((X + 575)) $((Y + 12))) == "$LISTBACK" ]] || fail "the list has a border"
for x in 846 849; do
  [[ $(shot_pixel $((X + x)) $((Y + 100))) == "$BACK" ]] || fail "no window background right of the list at $x"
done

for name in Альфа Бета Гамма; do run row "$name"; done
# The middle of row $1's text, on screen.
row_x() { echo $((X + 575 + 8)); }
row_y() { echo $((Y + 10 + $1 * ROW + ROW / 2)); }
new_events() { tail -n +$((MARK + 1)) "$WORK/out" | grep '^event' | tr '\n' ';'; }
mark() { MARK=$(wc -l <"$WORK/out"); }
expect_events() {
  retry 30 sh -c "[ \"\$(tail -n +$((MARK + 1)) '$WORK/out' | grep -c '^event')\" -ge $(grep -o ';' <<<"$1" | wc -l) ]" || true
  sleep 0.3  # nothing further may follow
  [[ $(new_events) == "$1" ]] || fail "$2: events '$(new_events)', expected '$1'"
}

mark
xdotool mousemove "$(row_x)" "$(row_y 1)" click 1
expect_events "event 13100 81 768;event 13100 81 0;" "click on row 1"
run selected
grep '^selected' "$WORK/out" | tail -1 | grep -q "^selected 1 c1e5f2e0$" || fail "row 1 not selected"

mark
xdotool click 1
expect_events "event 13100 81 0;" "click on the selected row"

mark
xdotool key Down
expect_events "event 13100 81 768;" "arrow key"
run selected
grep '^selected' "$WORK/out" | tail -1 | grep -q "^selected 2 " || fail "Down did not select row 2"

mark
xdotool mousemove "$(row_x)" "$(row_y 0)" click --repeat 2 --delay 80 1
expect_events "event 13100 81 768;event 13100 81 0;event 13100 81 2;" "double click on row 0"

mark
xdotool mousemove "$(row_x)" "$(row_y 1)" click 3
expect_events "event 13100 81 768;event 13100 81 1;" "right click on row 1"

mark
xdotool click --repeat 2 --delay 80 3
expect_events "event 13100 81 1;event 13100 81 3;" "right double click on row 1"

mark
xdotool mousemove "$(row_x)" "$(row_y 0)" mousedown 1 mousemove $(($(row_x) + 30)) "$(row_y 5)" mouseup 1
expect_events "event 13100 81 768;event 13100 81 14002;" "drag from row 0"

mark
xdotool mousemove "$(row_x)" "$(row_y 10)" click 1
expect_events "event 13100 81 768;event 13100 81 0;" "click below the rows"
run selected
grep '^selected' "$WORK/out" | tail -1 | grep -q '^selected -1 2d2d2d2d2d2d2d2d$' || fail "a selection is left"

# Rows continue in further columns to the right; End scrolls the last one in.
for i in $(seq 1 80); do send row "Серия $i"; done
run row "Последняя"
mark
xdotool mousemove "$(row_x)" "$(row_y 0)" click 1 key End
expect_events "event 13100 81 768;event 13100 81 0;event 13100 81 768;" "End key"
run selected
grep '^selected' "$WORK/out" | tail -1 | grep -q '^selected 83 ' || fail "End did not select the last row"
sleep 0.3
screenshot
[[ $(count_colour $((X + 575)) $((Y + 10)) 270 560 0,120,215) -gt 20 ]] || fail "the selected last row is not in view"

send quit
wait_line '^bye$'
echo PASS
