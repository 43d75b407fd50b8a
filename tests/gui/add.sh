# tvshelf-add, then the viewer on what it wrote: the new series is in the list,
# its poster shows, an episode's still shows and the episode plays; episodes
# with sound tracks start by themselves from the play link.
#   add.sh TVSHELF TVSHELF-ADD [CASE]    CASE: add (default), sound_silent, sound_pulse, resume, subtitles
ADD=$(realpath "$2")
ADD_CASE=${3:-add}

case_add() {
  # Episode 1 is red from a second on, so the poster (a frame at a third) is
  # red; episode 2 is blue throughout. The folder and a file carry a blank,
  # a "#" and Cyrillic letters, which the episode addresses must survive.
  local src="$WORK/видео/Сад #1"
  mkdir -p "$src"
  clip() {
    gst-launch-1.0 -q concat name=c ! videoconvert ! vp8enc deadline=1 keyframe-max-dist=5 ! webmmux ! \
      filesink location="$1" "${@:2}"
  }
  stretch() { echo "videotestsrc pattern=$1 num-buffers=$2 ! video/x-raw,width=320,height=180,framerate=10/1 ! c."; }
  # shellcheck disable=SC2046
  clip "$src/01 Начало.webm" $(stretch green 10) $(stretch red 50)
  # shellcheck disable=SC2046
  clip "$src/02 Конец #2.webm" $(stretch blue 60)

  local status=0
  "$ADD" --catalogue "$WORK" --name "Сад" "$src" >"$WORK/add.out" 2>&1 || status=$?
  ((status == 0)) || { cat "$WORK/add.out" >&2; fail "tvshelf-add exit status $status"; }

  start_desktop
  start_viewer
  click 480 569
  wait_width 850 || fail "the list did not open"
  sleep 0.3
  (($(ink 575 10 270 18) > 20)) || fail "the new series is not in the list"
  # The row's height: the first grid line below the list's top edge.
  local row
  row=$(import -window root -crop "1x100+$((OX + 700))+$((OY + 10))" +repage -depth 8 txt:- |
    awk -F'[,:]' 'NR > 1 && $2 > 8 && !found && $0 ~ /\(35,35,35/ {print $2; found = 1}')
  [[ -n $row ]] || fail "no grid line in the list"
  # On the name itself: a row is hit only over its text.
  click 585 $((10 + row / 2))
  retry 50 page_has "film/$(echo Сад | iconv -f UTF-8 -t CP1251)\.png" || fail "no poster page of the new series"
  wait_pixel "$VIEW_X" "$VIEW_Y" 253,0,0 200
  # Episode 2: its still, then the episode itself in the view.
  click 20 $((326 + 7))
  wait_pixel $((344 + 96)) $((310 + 54)) 0,0,253
  wait_pixel $((344 + 193)) $((310 + 54)) "$BG"
  click 365 457
  retry 50 page_has "<iframe src='$(echo 'видео/Сад%20%231/02%20Конец%20%232.webm' | iconv -f UTF-8 -t CP1251)'" || fail "no episode page"
  wait_pixel $((40 + 240)) $((20 + 140)) 0,0,253 300
}

# ---- episodes with sound ----

# Makes SRC/NAME: SECONDS (default 10) of PATTERN (default a moving ball) at
# SIZE (default 320x180), 10 frames a second, with a sine tone at RATE
# (default 44100) samples a second, muxed by MUX from the video encoder VENC
# and the audio encoder AENC (each a pipeline piece, split on blanks).
#   sound_clip SRC NAME MUX VENC AENC [SECONDS PATTERN SIZE RATE]
sound_clip() {
  local src=$1 name=$2 mux=$3 venc=$4 aenc=$5 seconds=${6:-10} pattern=${7:-ball} size=${8:-320x180}
  local rate=${9:-44100}
  # shellcheck disable=SC2086 # the pieces are pipelines
  gst-launch-1.0 -q $mux name=m ! filesink location="$src/$name" \
    videotestsrc pattern=$pattern num-buffers=$((seconds * 10)) ! \
    video/x-raw,width=${size%x*},height=${size#*x},framerate=10/1 ! videoconvert ! $venc ! m. \
    audiotestsrc wave=sine volume=0.3 num-buffers=$(((seconds * rate + 1023) / 1024)) samplesperbuffer=1024 ! \
    audio/x-raw,rate=$rate,channels=2 ! audioconvert ! audioresample ! $aenc ! m. ||
    fail "gst-launch-1.0 could not make $name"
}

# The frame's picture above its control bar, into $1.
frame_shot() { import -window root -crop "480x230+$((OX + 40))+$((OY + 20))" +repage -depth 8 "$1"; }

# True when two shots of the frame about 2 s apart differ: the video plays.
frame_moves() {
  frame_shot "$WORK/a.png"
  sleep 2
  frame_shot "$WORK/b.png"
  local differ
  differ=$(compare -metric AE "$WORK/a.png" "$WORK/b.png" null: 2>&1 >/dev/null || true)
  [[ $differ =~ ^[0-9]+$ ]] && ((differ > 50))
}

frame_drawn() { (($(ink 40 20 480 230) > 1000)); }

# Plays episode link $1 (from 0), whose address is $2 (UTF-8, a pattern):
# its page is written, a picture shows in the frame and moves by itself
# within a few seconds.
play_episode_shows() {
  play_episode "$1"
  retry 50 page_has "$(echo "$2" | iconv -f UTF-8 -t CP1251)" || fail "no page for $2"
  retry 100 frame_drawn || fail "$2: the frame shows nothing"
  sleep 1
  retry 3 frame_moves || fail "$2: the picture does not move by itself (paused?)"
}

# Ways to play sound, for the case below: none at all, or a PulseAudio
# server of the test's own whose only output is a null sink.
no_sound_server() {
  # No server to find and none started on demand.
  mkdir -p "$WORK/run"
  chmod 700 "$WORK/run"
  printf 'autospawn = no\n' >"$WORK/client.conf"
  export XDG_RUNTIME_DIR=$WORK/run PULSE_CLIENTCONFIG=$WORK/client.conf
  unset PULSE_SERVER
}
pulse_null_sink() {
  no_sound_server
  export PULSE_RUNTIME_PATH=$WORK/run/pulse HOME=$WORK/home
  mkdir -p "$HOME"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load=module-null-sink --load="module-native-protocol-unix socket=$WORK/run/pulse.socket auth-anonymous=1" \
    >"$WORK/pulse.log" 2>&1 &
  PIDS+=($!)
  export PULSE_SERVER=unix:$WORK/run/pulse.socket
  retry 100 pactl info || { cat "$WORK/pulse.log" >&2; fail "PulseAudio did not start"; }
}

# Episodes of the kinds people keep, each with a sound track, added with
# tvshelf-add: the play link starts each by itself (its picture moves
# without a click in the frame), a transport stream too. $1: no_sound_server or pulse_null_sink.
episodes_with_sound() {
  "$1"
  local src="$WORK/Серии"
  mkdir -p "$src"
  local names=("01 H264 AC3.mkv" "02 MPEG4 MP3.avi" "03 H264 AAC.mp4" "04 VP9 Opus.webm" "05 H264 AAC.ts"
    "06 H264 AAC.m2ts")
  local h264="x264enc speed-preset=ultrafast key-int-max=10"
  sound_clip "$src" "${names[0]}" matroskamux "$h264" avenc_ac3
  sound_clip "$src" "${names[1]}" avimux avenc_mpeg4 "lamemp3enc ! mpegaudioparse"
  sound_clip "$src" "${names[2]}" mp4mux "$h264" avenc_aac
  sound_clip "$src" "${names[3]}" webmmux "vp9enc deadline=1 cpu-used=8 keyframe-max-dist=10" opusenc
  # Transport streams, which the web view shows no page of its own for: they
  # play in the player pages tvshelf-add writes beside the stills.
  sound_clip "$src" "${names[4]}" mpegtsmux "$h264" "avenc_aac ! aacparse"
  sound_clip "$src" "${names[5]}" "mpegtsmux m2ts-mode=true" "$h264" "avenc_aac ! aacparse"
  local status=0
  "$ADD" --catalogue "$WORK" --name "$DEF" "$src" >"$WORK/add.out" 2>&1 || status=$?
  ((status == 0)) || { cat "$WORK/add.out" >&2; fail "tvshelf-add exit status $status"; }

  start_desktop
  start_viewer
  local k address
  for k in "${!names[@]}"; do
    address="Серии/${names[k]// /%20}"
    [[ ${names[k]} == *ts ]] && address="film/${DEF// /%20}/${DEF// /%20}/${names[k]// /%20}\.[0-9a-f]*\.html"
    play_episode_shows "$k" "$address"
    if [[ $1 == pulse_null_sink ]]; then
      pactl list short sink-inputs | grep -q . || fail "${names[k]}: no sound reaches the null sink"
    fi
  done
}
case_sound_silent() { episodes_with_sound no_sound_server; }
case_sound_pulse() { episodes_with_sound pulse_null_sink; }

# ---- subtitles ----

# An MKV with a Windows-1251 SubRip file beside it, added and played from the
# play link: the cue's band in the frame differs from the frame before the
# cue, as tall as the page's cue style makes a line (the engine's own size
# is 5 % of the frame's height, too small to read), and the WebVTT file
# holds the cue in UTF-8. The cue is shown only when the page turns its
# track on: the engine leaves it off, `default` or not.
case_subtitles() {
  no_sound_server
  local src="$WORK/Серии"
  mkdir -p "$src"
  # Half a minute of one colour with sound; the cue from 12 s on, so that the
  # frame is first seen still, its controls gone, without it.
  sound_clip "$src" "01 Пилот.mkv" matroskamux "x264enc speed-preset=ultrafast key-int-max=10" avenc_ac3 30 blue
  local cue="Привет, мир"
  printf '1\r\n00:00:12,000 --> 00:00:30,000\r\n%s\r\n' "$(printf %s "$cue" | iconv -f UTF-8 -t CP1251)" \
    >"$src/01 Пилот.srt"
  "$ADD" --catalogue "$WORK" --name "$DEF" "$src" >"$WORK/add.out" 2>&1 || { cat "$WORK/add.out" >&2; fail "tvshelf-add"; }
  local vtt
  vtt=$(find "$WORK/film/$DEF/$DEF" -name '*.vtt')
  [[ -f $vtt ]] || fail "no WebVTT file beside the stills"
  [[ $(cat "$vtt") == "$(printf 'WEBVTT\n\n00:00:12.000 --> 00:00:30.000\n%s' "$cue")" ]] ||
    fail "the WebVTT file is not the cue in UTF-8: $(od -c "$vtt" | head -5)"

  start_desktop
  start_viewer
  play_episode 0
  retry 50 page_has "$(echo "film/${DEF// /%20}/${DEF// /%20}/01%20Пилот\.mkv\.[0-9a-f]*\.html" | iconv -f UTF-8 -t CP1251)" ||
    fail "the episode has no player page"
  retry 100 frame_drawn || fail "the frame shows nothing"
  retry 100 frame_still || fail "the frame does not settle (its controls stay?)"
  retry 150 cue_shown || fail "no cue in the frame (differing: $DIFFERING)"
  local box
  box=$(convert "$WORK/diff.png" -format '%@' info:)
  echo "cue band: $box"
  local h=${box#*x}
  h=${h%%+*}
  local y=${box##*+}
  ((y > 140)) || fail "the cue's band $box is not in the frame's lower part"
  # The engine's own size gives a band 13 pixels high, the page's style 21.
  ((h >= 18)) || fail "the cue's band $box is lower than a readable line"
}

# The frame, into $1.
cue_shot() { import -window root -crop "480x280+$((OX + 40))+$((OY + 20))" +repage -depth 8 "$1"; }

# True when two shots of the frame half a second apart are the same: the
# controls are gone. The second is kept as the frame before the cue.
frame_still() {
  cue_shot "$WORK/a.png"
  sleep 0.5
  cue_shot "$WORK/before.png"
  local differ
  differ=$(compare -metric AE -fuzz 10% "$WORK/a.png" "$WORK/before.png" null: 2>&1 >/dev/null || true)
  [[ $differ == 0 ]]
}

# True when the frame differs from the one before the cue in a band: the
# pixels that differ are counted in DIFFERING and drawn into diff.png.
cue_shown() {
  cue_shot "$WORK/now.png"
  DIFFERING=$(compare -metric AE -fuzz 10% "$WORK/before.png" "$WORK/now.png" \
    -compose Src -highlight-color white -lowlight-color black "$WORK/diff.png" 2>&1 >/dev/null || true)
  [[ $DIFFERING =~ ^[0-9]+$ ]] && ((DIFFERING > 300))
}

# ---- where the user stopped, and what was watched ----

# The playback store's entry of the default series' episode "Серии/01.webm"
# in the catalogue $WORK: `stored` prints "position watched", `store_at P`
# sets the position to P seconds of 90, as an earlier session that was left
# there would have.
store_query() {
  python3 - "$XDG_STATE_HOME/tvshelf/state.sqlite" "$(realpath "$WORK/film")" "$DEF" "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=5)
key = (sys.argv[2].encode(), sys.argv[3].encode('cp1251'), 'Серии/01.webm'.encode('cp1251'))
if len(sys.argv) > 4:
    db.execute('INSERT OR REPLACE INTO episodes VALUES (?, ?, ?, ?, 90, 0, 0, 1)', key + (float(sys.argv[4]),))
    db.commit()
else:
    row = db.execute('SELECT position, watched FROM episodes WHERE catalogue = ? AND series = ? AND address = ?',
                     key).fetchone()
    print('%d %d' % (row[0], row[1]) if row else 'none')
PY
}
stored() { store_query; }
store_at() { store_query "$1"; }

# The link of episode $1 (from 0) shows the watched colour.
link_watched() { (($(colour_count 20 $((310 + 16 * $1)) 200 14 112,128,104) > 5)); }
colour_count() {
  import -window root -crop "$3x$4+$((OX + $1))+$((OY + $2))" +repage -depth 8 txt:- | grep -c "($5)"
}

# A minute and a half of video with sound. Played from the play link, it
# starts where the last session left it, 40 s in: after some seconds of
# playing its page reports a little past that, where a start from 0 would be
# reported as 0 (under half a minute); after a quit and a new start it goes
# on from there again. Left 5 s before its end, it plays to the end and is
# then watched: its link takes the watched colour and is visited for
# assistive technology, also after a new start.
case_resume() {
  no_sound_server
  local src="$WORK/Серии"
  mkdir -p "$src"
  sound_clip "$src" 01.webm webmmux "vp8enc deadline=1 keyframe-max-dist=10" opusenc 90 ball 160x90 48000
  "$ADD" --catalogue "$WORK" --name "$DEF" "$src" >"$WORK/add.out" 2>&1 || { cat "$WORK/add.out" >&2; fail "tvshelf-add"; }

  start_desktop
  start_viewer
  quit_through_tray  # the store is made
  store_at 40
  local pos=40 left watched
  for session in first second; do
    start_viewer
    play_episode 0
    retry 100 frame_drawn || fail "$session: the frame shows nothing"
    sleep 4
    quit_through_tray
    read -r left watched < <(stored)
    ((left >= pos + 2 && left <= pos + 14)) ||
      fail "$session: started at $pos s, the episode was left at $left s: it did not resume there"
    pos=$left
  done

  store_at 85
  start_viewer
  link_watched 0 && fail "watched before it was played to its end"
  play_episode 0
  retry 150 link_watched 0 || fail "played to its end, the link is not shown as watched ($(stored))"
  read -r pos watched < <(stored)
  [[ $watched == 1 && $pos == 0 ]] || fail "played to its end: stored $pos $watched, not watched from 0"
  quit_through_tray
  start_session_bus
  start_viewer
  stop_accessibility_bus_with_case
  retry 50 link_watched 0 || fail "after a new start the link is not shown as watched"
  retry 50 read_tree || fail "the viewer is not on the accessibility bus"
  expect_node link "1.*" visited
  quit_through_tray
}

# The viewer's display-test helpers and cases; this script adds its own cases.
set -- "$1" "$ADD_CASE"
source "$(dirname "${BASH_SOURCE[0]}")/viewer.sh"
