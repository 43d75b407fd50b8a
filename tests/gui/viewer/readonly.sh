# A catalogue folder the viewer cannot write to, and two viewers in one.
# Sourced by viewer.sh.

# The viewer's own folder for pages ($XDG_RUNTIME_DIR), outside $WORK.
use_runtime_folder() {
  RUN=$(mktemp -d)
  export XDG_RUNTIME_DIR=$RUN
  trap 'rm -rf "$RUN"; cleanup' EXIT
}
user_pages() { find "$RUN/tvshelf" -type f 2>/dev/null | sort; }

# Runs a command in $WORK with $WORK read-only for it alone: a read-only bind
# mount in a mount namespace of its own (the tests run as root, whom folder
# permissions would not stop). The output files are opened outside it. Call
# it in a subshell: the command takes the subshell's place (and number).
# In a chroot the root is no mount point and unshare cannot make the new
# namespace's mounts private; it is then used as it is, which keeps the bind
# mount out of other namespaces only while no mount is shared with them.
in_readonly_work() {
  local propagation=()
  if ! unshare -m true 2>/dev/null; then
    grep -q ' shared:' /proc/self/mountinfo && { echo "mounts shared with other namespaces" >&2; exit 1; }
    propagation=(--propagation unchanged)
  fi
  exec unshare -m "${propagation[@]}" sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && cd "$1" && shift && exec "$@"' \
    sh "$WORK" "$@"
}

# The read-only folder, with and without a page an earlier run left there:
# the viewer shows its own pages from its own folder, with the catalogue's
# pictures and episode pages found through the page's base address.
readonly_folder() {
  make_catalogue
  local stale=0,200,200
  [[ $1 == stale ]] && page 111.htm "$stale"
  use_runtime_folder
  start_desktop
  (in_readonly_work "$VIEWER" >"$WORK/out" 2>"$WORK/err") &
  VIEWER_PID=$!
  PIDS+=("$VIEWER_PID")
  retry 300 find_window || fail "the viewer window did not appear"
  read -r OX OY CW CH < <(geometry)
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  local own=$RUN/tvshelf/111-$VIEWER_PID.htm
  [[ -f $own ]] || fail "no page in the user's folder: $(user_pages)"
  grep -q "^<base href='file://localhost$WORK/'>" "$own" || fail "no base address: $(head -c 200 "$own")"
  click 20 $((342 + 7))
  click 365 457
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300
  grep -q "<iframe src='ep7.html'" "$own" || fail "the episode page is not in the user's folder"
  quit_through_tray kept
  [[ -z $(user_pages) ]] || fail "pages left in the user's folder: $(user_pages)"
  if [[ $1 == stale ]]; then
    grep -q "$stale" "$WORK/111.htm" || fail "the old page changed"
  fi
  # The checker says where the pages go.
  local report
  report=$(in_readonly_work "$(dirname "$VIEWER")/tvshelf-check" 2>&1) || true
  grep -q "folder-read-only" <<<"$report" || fail "the checker does not tell: $report"
  grep -qF "$RUN/tvshelf/" <<<"$report" || fail "the checker does not say where: $report"
}
case_readonly() { readonly_folder plain; }
case_readonly_stale() { readonly_folder stale; }

# Moves the window $WIN to x,y of the screen and reads its geometry again.
move_window() {
  xdotool windowmove "$WIN" "$1" "$2"
  # The frame lands at x,y; the client area a border further in.
  moved() { read -r OX OY CW CH < <(geometry) && ((OX >= $1 && OX < $1 + 30)); }
  retry 100 moved "$1" || fail "the window did not move to $1 ($OX)"
}

# Two viewers in one folder: the first keeps the folder's page, the second
# writes its own in the user's folder; neither's clicks or exit touch the
# other's page, and the folder's page names are free again once the first
# is killed.
case_twoviewers() {
  [[ -n $WINE_MODE ]] && { twoviewers_wine; return; }
  make_catalogue
  use_runtime_folder
  start_desktop
  start_viewer
  local first=$VIEWER_PID first_win=$WIN
  move_window 0 100
  local fx=$OX fy=$OY
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  cp "$WORK/111.htm" "$WORK/first.htm"

  start_viewer
  move_window 640 100
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -f $RUN/tvshelf/111-$VIEWER_PID.htm ]] || fail "the second viewer's page is not in the user's folder: $(user_pages)"
  click 20 $((342 + 7))
  click 365 457
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer's click changed the first one's page"
  quit_through_tray kept
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer's exit took the first one's page"
  [[ -z $(user_pages) ]] || fail "pages left in the user's folder: $(user_pages)"

  # The first one goes on showing and changing its own page.
  VIEWER_PID=$first WIN=$first_win OX=$fx OY=$fy
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER"
  click 20 $((342 + 7))
  click 365 457
  retry 50 page_has "<iframe src='ep7.html'" || fail "the first viewer's episode page is not in the folder"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300

  # Killed, it holds nothing: the next viewer writes in the folder again.
  kill -9 "$first"
  wait "$first" 2>/dev/null || true
  start_viewer
  retry 100 page_has "<img src='film/" || fail "the next viewer's page is not in the folder"
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  [[ -z $(user_pages) ]] || fail "the next viewer wrote to the user's folder: $(user_pages)"
  quit_through_tray
}

# Under Wine, where the web view's pictures are not looked at: the second
# viewer is sent to a page of its own in the user's temporary folder, never
# to the folder's page, which stays the first one's; once the first is
# killed, its lock file is gone and the next viewer uses the folder again.
twoviewers_wine() {
  make_catalogue
  start_desktop
  start_viewer
  local first=$VIEWER_PID
  retry 100 navigated_more_than 0 || fail "the first viewer did not show the folder's page"
  [[ -f $WORK/111.htm.lock ]] || fail "no lock file"
  cp "$WORK/111.htm" "$WORK/first.htm"

  LOG=err2 start_viewer
  own_page_shown() { grep Navigate2 "$WORK/err2" | grep -q 'tvshelf/111-[0-9]*\.htm'; }
  retry 100 own_page_shown || fail "the second viewer showed no page of its own: $(grep Navigate2 "$WORK/err2" | tail -1)"
  (($(LOG=err2 navigations) == 0)) || fail "the second viewer was sent to the folder's page"
  local own
  own=$(grep Navigate2 "$WORK/err2" | grep -o '111-[0-9]*\.htm' | tail -1)
  own=$(find "$WINEPREFIX/drive_c" -path "*/tvshelf/$own" | head -1)
  [[ -n $own ]] || fail "no page in the user's temporary folder"
  grep -q "^<base href='file://localhost/Z:/" "$own" || fail "no base address: $(head -c 200 "$own")"
  cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "the second viewer changed the first one's page"

  kill -9 "$first"
  wait "$first" 2>/dev/null || true
  retry 100 sh -c "[ ! -e '$WORK/111.htm.lock' ]" || fail "the killed viewer's lock file stayed"
  LOG=err3 start_viewer
  LOG=err3 retry 100 navigated_more_than 0 || fail "the next viewer did not use the folder's page"
}

# Another user made this user's folder for pages in the temporary folder
# (/tmp/tvshelf-<uid>; here $TMPDIR, open to all as /tmp is) before this
# user's viewers ran: as a link to a folder of his, as his folder open to all
# with links at page names, as his private folder. A second viewer in the
# folder the first holds, and a viewer in a read-only folder, show their
# pages from a private folder made afresh, which exit removes; the first
# viewer's page and everything of his stay as they were. Needs root, for
# the other user.
CO_USER=""
case_plantedfolder() {
  [[ -n $WINE_MODE ]] && fail "a case for Linux"
  if [[ $(id -u) != 0 ]] || ! command -v useradd >/dev/null; then
    echo "SKIP: only root can make another user"
    exit 77
  fi
  CO_USER=tvshelf-co-$$
  useradd -M -N -r -s /usr/sbin/nologin "$CO_USER" || fail "useradd failed"
  # The temporary folder lies outside $WORK, which is made read-only below.
  export TMPDIR
  TMPDIR=$(mktemp -d)
  chmod 1777 "$TMPDIR"
  trap 'userdel "$CO_USER" 2>/dev/null || true; rm -rf "$TMPDIR"; cleanup' EXIT
  make_catalogue
  unset XDG_RUNTIME_DIR
  local his=$WORK/his planted kind before
  planted=$TMPDIR/tvshelf-$(id -u)
  mkdir -m 0777 "$his"
  echo "his file" >"$his/victim"
  chown -R "$CO_USER" "$his"
  # What he left, as he sees it: kinds, owners, modes, link targets, bytes.
  his_things() {
    (find "$planted" "$his" -printf '%p %y %u %m %l\n' 2>/dev/null || true) | sort
    cat "$his/victim"
  }
  fresh_folders() { find "$TMPDIR" -maxdepth 1 -name "tvshelf-$(id -u)-*" | sort; }
  # A fresh folder holds the viewer's page and nothing else; exit removes it.
  shows_from_fresh_folder() {
    wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
    local fresh
    fresh=$(fresh_folders)
    [[ $(wc -l <<<"$fresh") == 1 && -n $fresh ]] || fail "$kind: not one fresh folder: $fresh"
    [[ $(stat -c '%u %a %F' "$fresh") == "0 700 directory" ]] || fail "$kind: $(stat -c '%u %a %F' "$fresh")"
    [[ -f $fresh/111-$VIEWER_PID.htm ]] || fail "$kind: no page in $fresh: $(ls -A "$fresh")"
    click 20 $((342 + 7))
    click 365 457
    wait_pixel "$VIEW_X" "$VIEW_Y" "$EP7" 300
    grep -q "<iframe src='ep7.html'" "$fresh/111-$VIEWER_PID.htm" || fail "$kind: the episode page is not there"
    quit_through_tray kept
    [[ ! -e $fresh ]] || fail "$kind: the fresh folder stayed: $(ls -A "$fresh")"
  }

  start_desktop
  start_viewer
  local first=$VIEWER_PID
  move_window 0 100
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300
  cp "$WORK/111.htm" "$WORK/first.htm"
  for kind in link open private; do
    rm -rf "$planted"
    case $kind in
      link) ln -s "$his" "$planted" && chown -h "$CO_USER" "$planted" ;;
      open)
        mkdir -m 0777 "$planted"
        # Links at the page names of the next processes to start.
        local n next
        next=$(cat /proc/sys/kernel/ns_last_pid)
        for n in $(seq "$next" $((next + 300))); do ln -s "$his/victim" "$planted/111-$n.htm"; done
        chown -hR "$CO_USER" "$planted" ;;
      private) mkdir -m 0700 "$planted" && chown "$CO_USER" "$planted" ;;
    esac
    before=$(his_things)
    start_viewer
    move_window 640 100
    shows_from_fresh_folder
    cmp -s "$WORK/111.htm" "$WORK/first.htm" || fail "$kind: the second viewer changed the first one's page"
    [[ $(his_things) == "$before" ]] || fail "$kind: his things changed"
  done

  # A read-only catalogue folder, the first viewer gone.
  kill -9 "$first"
  wait "$first" 2>/dev/null || true
  before=$(his_things)
  (in_readonly_work "$VIEWER" >"$WORK/out" 2>"$WORK/err") &
  VIEWER_PID=$!
  PIDS+=("$VIEWER_PID")
  retry 300 find_window || fail "the viewer window did not appear"
  read -r OX OY CW CH < <(geometry)
  kind=readonly shows_from_fresh_folder
  [[ $(his_things) == "$before" ]] || fail "read-only: his things changed"
}

# Under Wine: something another user left at the lock file's name, a
# read-only file or a folder, keeps the viewer from locking the folder. It is
# left as it was, and the viewer shows a page of its own from the user's
# temporary folder instead of writing the folder's page without a lock.
case_plantedlock() {
  [[ -n $WINE_MODE ]] || fail "a case for the Windows program"
  make_catalogue
  start_desktop
  local kind before
  for kind in file folder; do
    rm -rf "$WORK/111.htm.lock"
    case $kind in
      file) echo "his" >"$WORK/111.htm.lock" && chmod 0444 "$WORK/111.htm.lock" ;;
      folder) mkdir "$WORK/111.htm.lock" && echo "his" >"$WORK/111.htm.lock/inside" ;;
    esac
    before=$(find "$WORK/111.htm.lock" -printf '%p %y %m %s\n' | sort)
    LOG=err-$kind start_viewer
    own_page_shown() { grep Navigate2 "$WORK/err-$kind" | grep -q 'tvshelf/111-[0-9]*\.htm'; }
    retry 100 own_page_shown ||
      fail "$kind: no page of its own: $(grep Navigate2 "$WORK/err-$kind" | tail -1)"
    (($(LOG=err-$kind navigations) == 0)) || fail "$kind: sent to the folder's page"
    [[ ! -e $WORK/111.htm ]] || fail "$kind: the folder's page was written without a lock"
    quit_through_tray
    [[ $(find "$WORK/111.htm.lock" -printf '%p %y %m %s\n' | sort) == "$before" ]] ||
      fail "$kind: the thing at the lock's name changed"
  done
}
