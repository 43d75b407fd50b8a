# Texts of megabytes in a link, a text label and a list row show what their
# beginning shows, and drawing them takes no more memory than a short text.
source "$(dirname "$0")/lib.sh"
start_wm
start_probe
read -r X Y _ _ < <(client_geometry)
xdotool mousemove $((X + 300)) $((Y + 420))  # over no link
run width 850  # the list shows

# The peak memory (kB) printed by "draw N".
drawn_peak() {
  run draw "$1"
  grep "^drawn $1 " "$WORK/out" | tail -1 | cut -d' ' -f3
}
# A checksum of a client rectangle of the last screenshot.
region() {
  awk -F'[,: ()]+' -v x0=$((X + $1)) -v y0=$((Y + $2)) -v x1=$((X + $1 + $3)) -v y1=$((Y + $2 + $4)) '
    $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 {print $3 "," $4 "," $5}' "$WORK/shot.txt" | md5sum
}

BYTES=4000000
base=$(drawn_peak 5)
run long 3 "$BYTES"
run long 104 "$BYTES"
run long 81 "$BYTES"
for n in 3 104 81; do peak=$(drawn_peak "$n"); done
# A click on the long row hits it (its text is measured too).
xdotool mousemove $((X + 600)) $((Y + 10 + 5)) click 1
wait_line '^selected 0$' 300
sleep 0.5
peak=$(drawn_peak 5)
grown=$((peak - base))
echo "peak memory grew by $grown kB for three texts of $BYTES bytes"
# The texts themselves and their copies on the way account for a few tens of
# megabytes; laying out whole texts took hundreds.
((grown < 96 * 1024)) || fail "drawing long texts raised the peak memory by $grown kB"

# What shows is what the beginning of each text shows.
sleep 0.5
screenshot
link=$(region 10 358 170 15) text=$(region 10 480 550 80)
[[ $(awk -F'[,: ()]+' -v x0=$((X + 580)) -v x1=$((X + 840)) -v y0=$((Y + 10)) -v y1=$((Y + 26)) '
  $1 >= x0 && $1 < x1 && $2 >= y0 && $2 < y1 && ($3 "," $4 "," $5) != "21,21,21" {n++} END {print n + 0}' \
  "$WORK/shot.txt") -gt 20 ]] || fail "the long row shows no text"
run cut 3 300
run cut 104 3000
sleep 0.5
screenshot
[[ $(region 10 358 170 15) == "$link" ]] || fail "link 3 shows otherwise than the beginning of its text"
[[ $(region 10 480 550 80) == "$text" ]] || fail "text 104 shows otherwise than the beginning of its text"
send quit
echo PASS
