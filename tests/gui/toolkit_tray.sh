# The tray icon in a notification area and its popup menu: presses and double
# clicks, the menu at the pointer, dismissing it, choosing items, leaving.
source "$(dirname "$0")/lib.sh"
start_wm
start_tray
start_probe
run embedded
wait_line '^embedded 1$'

# The icon: the probe's small window inside the notification area.
icon=""
find_icon() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PROBE_PID" 2>/dev/null); do
    if (($(xwininfo -id "$w" | awk '/Width:/ {print $2}') < 100)); then
      icon=$w
      return 0
    fi
  done
  return 1
}
retry 50 find_icon || fail "no tray icon window"
read -r ix iy iw ih < <(xwininfo -id "$icon" | awk '
  /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
cx=$((ix + iw / 2)) cy=$((iy + ih / 2))
mark() { MARK=$(wc -l <"$WORK/out"); }
new_events() { tail -n +$((MARK + 1)) "$WORK/out" | grep '^event' | tr '\n' ';'; }

mark
xdotool mousemove "$cx" "$cy" click 1
sleep 0.5
xdotool click --repeat 2 --delay 80 1
retry 30 sh -c "tail -n +$((MARK + 1)) '$WORK/out' | grep -q '^event 13102 85 2$'" || fail "no left double click"
sleep 0.3
[[ $(new_events) == "event 13102 85 0;event 13102 85 0;event 13102 85 2;" ]] ||
  fail "left click and double click gave '$(new_events)'"

# A right press opens the menu with its corner at the pointer; Escape closes
# it without an event.
mark
xdotool mousedown 3
wait_line '^menu open'
read -r _ _ mx my < <(grep '^menu open' "$WORK/out" | tail -1)
[[ "$mx $my" == "$((cx - 1)) $((cy - 1))" ]] || fail "menu asked at $mx,$my; pointer at $cx,$cy"
xdotool mouseup 3
sleep 0.7
grep -q '^menu closed' "$WORK/out" && fail "the menu closed by itself when the button was released"
xdotool key Escape
wait_line '^menu closed$'
sleep 0.3
[[ $(new_events) == "event 13102 85 1;" ]] || fail "opening and dismissing the menu gave '$(new_events)'"

# Choosing with the keyboard: the first item, then the second past the separator.
mark
xdotool mousemove "$cx" "$cy" click 3
retry 50 sh -c "[ \$(grep -c '^menu closed' '$WORK/out') -ge 1 ] && [ \$(grep -c '^menu open' '$WORK/out') -ge 2 ]" ||
  fail "menu did not open again"
sleep 0.3
xdotool key Down Return
wait_line '^event 13101 1 -1$'
[[ $(grep -c '^menu closed' "$WORK/out") == 2 ]] || fail "menu did not close after a choice"

xdotool mousemove "$cx" "$cy" click 3
retry 50 sh -c "[ \$(grep -c '^menu open' '$WORK/out') -ge 3 ]" || fail "menu did not open a third time"
sleep 0.3
xdotool key Down Down Return
wait_line '^bye$'
wait "$PROBE_PID" || fail "probe exit status $?"
grep -q '^event 13101 2 -1$' "$WORK/out" || fail "no event for the second item"
echo PASS
