#!/usr/bin/env bash
# The programs' command lines without a display.
#   programs.sh VERSION PROGRAM...
# Every PROGRAM prints "NAME VERSION" for --version. The viewer (the PROGRAM
# named tvshelf) also answers --help and a wrong option, and checks its folder
# before it opens the display: DISPLAY is unset here, so a viewer that got as
# far as the display would say "cannot open display" and end with status 1.
set -euo pipefail
version=$1
shift
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

viewer=""
for program; do
  name=$(basename "$program")
  out=$("$program" --version) || fail "$name --version failed"
  [[ $out == "$name $version" ]] || fail "$name --version printed '$out', not '$name $version'"
  [[ $name == tvshelf ]] && viewer=$program
done
[[ -n $viewer ]] || fail "no tvshelf among: $*"

# Runs the viewer without a display; sets STATUS, OUT and ERR.
run() {
  STATUS=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$WORK/out" 2>"$WORK/err" || STATUS=$?
  OUT=$(<"$WORK/out") ERR=$(<"$WORK/err")
}

run "$viewer" --help
[[ $STATUS == 0 && $OUT == *"Использование: tvshelf"* && -z $ERR ]] || fail "--help: $STATUS '$OUT' '$ERR'"

for wrong in --verbose "-x" "a b"; do
  # shellcheck disable=SC2086
  run "$viewer" $wrong
  [[ $STATUS == 2 && -z $OUT && $ERR == *"Использование: tvshelf"* ]] || fail "'$wrong': $STATUS '$OUT' '$ERR'"
done

touch "$WORK/file"
for dir in /nonexistent "$WORK/file"; do
  run "$viewer" "$dir"
  [[ $STATUS == 2 && $ERR == "tvshelf: не удаётся открыть папку $dir: "* && $ERR != *$'\n'* ]] ||
    fail "$dir: status $STATUS, '$ERR'"
done

# An existing folder is entered, and only then the display is missed.
mkdir "$WORK/cat"
run "$viewer" "$WORK/cat"
[[ $STATUS == 1 && $ERR == "tvshelf: cannot open display" ]] || fail "existing folder: $STATUS '$ERR'"

# A desktop start makes the catalogue folder in the user's videos folder and
# writes nothing else into the home folder.
mkdir -p "$WORK/home/.config"
printf 'XDG_VIDEOS_DIR="$HOME/Видео"\n' >"$WORK/home/.config/user-dirs.dirs"
(cd "$WORK/home" && run env HOME="$WORK/home" XDG_CONFIG_HOME= "$viewer" --desktop
 [[ $STATUS == 1 && $ERR == "tvshelf: cannot open display" ]] || fail "--desktop: $STATUS '$ERR'")
[[ -d $WORK/home/Видео/Сериалы ]] || fail "--desktop made no Видео/Сериалы"
[[ $(LC_ALL=C ls -A "$WORK/home") == $'.config\nВидео' ]] || fail "home holds: $(ls -A "$WORK/home")"
echo PASS
