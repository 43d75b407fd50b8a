#!/usr/bin/env bash
# A shared catalogue, as a family or an office keeps one: film/ belongs to its
# owner and is writable by a group that a co-user is in too. The co-user
# plants folders named like tvshelf-add's staging folders, with plans that,
# replayed, would delete the owner's series file, swap her series folder for
# his, put his file over her ~/.bashrc through a link, or stop her every run.
# Her next tvshelf-add changes none of her files, leaves his folders alone
# with a note for each, and adds her series; tvshelf-check names his folders.
# Real users, made here with useradd; needs root (else skipped).
#   shared_catalogue.sh TVSHELF-ADD TVSHELF-CHECK
set -euo pipefail
if ((EUID != 0)); then
  echo "SKIP: makes two users, needs root"
  exit 77
fi
for tool in useradd groupadd runuser gst-launch-1.0; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

WORK=$(mktemp -d /tmp/tvshelf-shared.XXXXXX)
chmod 755 "$WORK"
group=tvsg$$ owner=tvso$$ co=tvsc$$
cleanup() {
  userdel "$owner" 2>/dev/null || true
  userdel "$co" 2>/dev/null || true
  groupdel "$group" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

groupadd "$group"
useradd -M -g "$group" -d "$WORK/$owner" -s /bin/sh "$owner"
useradd -M -g "$group" -d "$WORK/$co" -s /bin/sh "$co"
for u in "$owner" "$co"; do
  mkdir -m 700 "$WORK/$u"
  chown "$u:$group" "$WORK/$u"
done
# The programs where both users reach them.
mkdir "$WORK/bin"
cp "$1" "$WORK/bin/tvshelf-add"
cp "$2" "$WORK/bin/tvshelf-check"
chmod 755 "$WORK/bin"/*
as() { local who=$1; shift; runuser -u "$who" -- "$@"; }

for series in Сад Лес; do
  mkdir -p "$WORK/src/$series"
  gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=160,height=90,framerate=10/1 ! \
    vp8enc deadline=1 ! webmmux ! filesink location="$WORK/src/$series/1.webm"
done
chmod -R a+rX "$WORK/src"

cat=$WORK/cat
mkdir -p "$cat/film"
chown -R "$owner:$group" "$cat"
chmod 2775 "$cat/film"
as "$owner" "$WORK/bin/tvshelf-add" --catalogue "$cat" --name Сад "$WORK/src/Сад" >"$WORK/first.out" 2>&1 ||
  { cat "$WORK/first.out"; fail "the owner's first run"; }
as "$owner" sh -c "echo 'her shell' >'$WORK/$owner/.bashrc'"

series_file=$cat/film/Сад/Сад.txt
before=$(md5sum <"$series_file")
# dev<TAB>inode, as a plan names a piece.
ino() { stat -c $'%d\t%i' "$1"; }
plant() {  # plant FOLDER PLAN [SHELL COMMANDS run inside the folder]
  as "$co" bash -c 'set -e; umask 022; mkdir -m 777 "$1"; printf "%s" "$2" >"$1/plan"; cd "$1"; eval "${3:-:}"' \
    _ "$cat/film/$1" "$2" "${3:-}"
}
head=$'tvshelf-add plan 1\n'
plant .tvshelf-add-11-aaaaaa "${head}f"$'\t'"$(ino "$series_file")"$'\tx\tfilm/Сад/Сад.txt\n'
plant .tvshelf-add-12-bbbbbb "${head}d"$'\t'"$(ino "$cat/film/Сад")"$'\tseries\tfilm/Сад\n' \
  'mkdir -m 777 series; echo his >series/Сад.txt'
as "$co" ln -s "$WORK/$owner" "$cat/film/evil"
plant .tvshelf-add-13-cccccc "${head}f"$'\t'"$(ino "$WORK/$owner/.bashrc")"$'\tx\tfilm/evil/.bashrc\n' \
  'echo "his shell" >old-0'
plant .tvshelf-add-14-dddddd "${head}f"$'\t1\t1\tx\tfilm/../../x\n'

status=0
as "$owner" "$WORK/bin/tvshelf-add" --catalogue "$cat" --name Лес "$WORK/src/Лес" >"$WORK/second.out" 2>&1 ||
  status=$?
cat "$WORK/second.out"
[[ -f $series_file && $(md5sum <"$series_file") == "$before" ]] || fail "her series file changed or is gone"
[[ $(stat -c %U "$cat/film/Сад") == "$owner" && ! -L $cat/film/Сад ]] || fail "her series folder was swapped"
[[ $(cat "$WORK/$owner/.bashrc") == "her shell" ]] || fail "her ~/.bashrc was replaced"
((status <= 1)) || fail "the owner's run ended with status $status"
[[ -f $cat/film/Лес/Лес.txt ]] || fail "her new series was not added"
for planted in 11-aaaaaa 12-bbbbbb 13-cccccc 14-dddddd; do
  [[ -d $cat/film/.tvshelf-add-$planted ]] || fail "the co-user's folder .tvshelf-add-$planted was removed"
done
(($(grep -c '^оставлена «film/.tvshelf-add-1[1-4]-' "$WORK/second.out") == 4)) || fail "not every planted folder is named"
! grep -q 'возвращён к прежнему виду' "$WORK/second.out" || fail "the run says it put the catalogue back"

(cd "$cat" && as "$owner" "$WORK/bin/tvshelf-check") >"$WORK/check.out" 2>&1 || true
(($(grep -c 'add-leftover-foreign' "$WORK/check.out") == 4)) || { cat "$WORK/check.out"; fail "tvshelf-check does not name the four folders"; }
echo "PASS"
