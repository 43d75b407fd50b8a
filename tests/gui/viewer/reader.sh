# A blind user's screen reader: Orca itself, started before the viewer as it
# is on a blind user's desktop, drives the demo catalogue by keys, and what it
# says is read from its debug log ("SPEECH OUTPUT: '...'" lines).
# Sourced by viewer.sh.

# Speech goes through speech-dispatcher to a PulseAudio server of the case's
# own with a null sink: nothing is heard, everything is spoken.
start_orca() {
  pulse_null_sink_for_speech
  export XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$WORK/orca-prefs"
  # Orca writes its debug log through a file it opens itself, fully buffered
  # unless the file is a terminal: it runs under a pseudo-terminal that
  # `script` copies to the log as it comes, line by line.
  # Its own words (roles, states) in English whatever the machine's locale.
  script -qfec "env LC_ALL=C.UTF-8 LANGUAGE= orca -u '$WORK/orca-prefs' --debug-file /dev/stdout" /dev/null >"$WORK/orca.log" 2>&1 &
  PIDS+=($!)
  retry 300 grep -q "SPEECH OUTPUT" "$WORK/orca.log" || fail "Orca did not start: $(tail -5 "$WORK/orca.log")"
}

pulse_null_sink_for_speech() {
  mkdir -p "$WORK/run" "$WORK/home"
  chmod 700 "$WORK/run"
  printf 'autospawn = no\n' >"$WORK/client.conf"
  export XDG_RUNTIME_DIR=$WORK/run PULSE_CLIENTCONFIG=$WORK/client.conf HOME=$WORK/home
  export PULSE_RUNTIME_PATH=$WORK/run/pulse
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load=module-null-sink --load="module-native-protocol-unix socket=$WORK/run/pulse.socket auth-anonymous=1" \
    >"$WORK/pulse.log" 2>&1 &
  PIDS+=($!)
  export PULSE_SERVER=unix:$WORK/run/pulse.socket
  retry 100 pactl info >/dev/null || { cat "$WORK/pulse.log" >&2; fail "PulseAudio did not start"; }
}

# What Orca said since the last mark, one utterance a line.
said() {
  sed -n "$((MARK + 1)),\$p" "$WORK/orca.log" |
    sed -n "s/.*SPEECH OUTPUT: '\(.*\)' \{0,1\}\[\{0,1\}{.*$/\1/p; s/.*SPEECH OUTPUT: '\(.*\)'$/\1/p"
}
mark() { MARK=$(wc -l <"$WORK/orca.log"); }
said_has() { said | grep -qxF -- "$1"; }
said_any() { [[ -n $(said) ]]; }
# press KEY WANT...: presses the key (after a mark) and waits until Orca has
# said each WANT, a whole utterance (with none, anything).
press() {
  local key=$1 want
  shift
  mark
  xdotool key "$key"
  for want; do
    retry 300 said_has "$want" ||
      fail "after $key Orca did not say '$want'; it said:$(printf '\n  %s' "$(said)")$(printf '\n%s' "$(cat "$WORK/spoken")")"
  done
  # With nothing in particular wanted, whatever it says next.
  (($#)) || retry 300 said_any || fail "after $key Orca said nothing"
  sleep 0.5
  SAID=$(said)
  echo "$key:$(printf '\n  %s' "$SAID")" >>"$WORK/spoken"
}
never_said() {
  ! grep -qF -- "$1" "$WORK/spoken" || fail "Orca said '$1':$(printf '\n%s' "$(cat "$WORK/spoken")")"
}

# The demo, by keys, as a blind user works it with Orca: the window is read
# by its series and the hidden button is never read; F9 brings the list into
# the focus, Enter chooses a series and Orca says which; Alt+Down and Alt+Up
# choose episodes and Orca reads each; Ctrl+Enter plays and Orca says what
# plays; flat review reads the title, the episode titles, the still's name
# and the description.
case_orca() {
  command -v orca >/dev/null || { echo "SKIP: no orca" >&2; exit 77; }
  cp -r "$(dirname "$0")/../../demo/." "$WORK/"
  start_session_bus
  start_desktop
  start_orca
  : >"$WORK/spoken"
  mark
  start_viewer
  stop_accessibility_bus_with_case
  retry 100 said_has "Звездные врата Вселенная сезон 1 frame." || fail "Orca did not read the window: $(said)"
  sleep 2
  echo "start:$(printf '\n  %s' "$(said)")" >>"$WORK/spoken"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || true
  press F9 "Список фильмов." "List with 5 items."
  press Down "Звездные врата Вселенная сезон 1."
  press Down "Маяк на Северной косе."
  # The window's new name: the series chosen.
  press Return "Маяк на Северной косе"
  press alt+Down "1. Огонь погас link."
  press alt+Down "2. Следы на песке link."
  press alt+Up "1. Огонь погас link."
  press ctrl+Return "1. Огонь погас, воспроизводится link."
  never_said "Убираем дурацкий фокус"

  # Flat review, line by line from the top of the window.
  press KP_Subtract "Entering flat review."
  : >"$WORK/spoken"
  press Insert+KP_Home "Маяк на Северной косе"
  local i want
  for ((i = 0; i < 20; i++)); do
    press KP_Page_Up
    [[ $SAID != *"Впервые за сорок лет"* ]] || break
  done
  # The still is read by its episode, after the links of its line.
  for want in "1. Огонь погас 11. Песня рыбака" "10. Двойное дно 20. Огонь горит" \
    "Впервые за сорок лет"; do
    grep -qF -- "$want" "$WORK/spoken" || fail "flat review did not read '$want':$(printf '\n%s' "$(cat "$WORK/spoken")")"
  done
  grep -qxF -- "  1. Огонь погас" "$WORK/spoken" || fail "flat review did not read the still:$(printf '\n%s' "$(cat "$WORK/spoken")")"

  # Out of flat review, F9 slides the list in and out again into the focus,
  # and the series chosen there is said though the window's title still
  # holds what played.
  press KP_Subtract "Leaving flat review."
  press F9
  sleep 2
  press F9 "Список фильмов." "List with 5 items."
  press Up "Звездные врата Вселенная сезон 1."
  press Return "Звездные врата Вселенная сезон 1"
}
