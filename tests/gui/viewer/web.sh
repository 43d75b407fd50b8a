# What pages shown in the web view may reach: other sites, local files,
# downloads.
# Sourced by viewer.sh.

# Colours of the pages the web view is given in the case below.
WEB=200,120,40 GREEN=32,192,64 BLOCKED=0,255,0 LEAKED=255,0,0

# True when the pixel is within $4 of each channel of the colour (a decoded
# video frame is not exact).
pixel_near() {
  local got
  got=$(client_pixel "$1" "$2")
  [[ -n $got ]] || return 1
  awk -v a="$got" -v b="$3" -v t="$4" 'BEGIN {split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d > t || d < -t) exit 1 } }'
}

# Chooses episode link $1 (from 0) and plays it.
play_episode() {
  click 20 $((310 + 16 * $1 + 7))
  sleep 0.3
  click 365 457
}

# Serves $WORK/site on a loopback port; sets PORT.
serve_site() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK/site" >"$WORK/http" 2>&1 &
  PIDS+=($!)
  retry 100 grep -q 'port' "$WORK/http" || fail "no HTTP server"
  PORT=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/http" | head -1)
}

# What pages in the view can and cannot reach: the poster, a web page, a
# local page and a local video in the episode frame all show; a local page
# cannot read a local file, neither by fetch nor by XMLHttpRequest; markup in
# the online base is no markup in the player page.
case_webaccess() {
  make_catalogue
  mkdir -p "$WORK/site"
  page site/web.html "$WEB"
  serve_site
  echo "SECRET $RANDOM" >"$WORK/secret.txt"
  cat >"$WORK/spy.html" <<EOT
<body style="margin:0;background:rgb(90,90,90)"><script>
var secret = 'file://$WORK/secret.txt';
var byFetch = fetch(secret).then(function (r) { return r.text(); })
  .then(function (t) { return t.indexOf('SECRET') >= 0; }, function () { return false; });
var byRequest = new Promise(function (done) {
  try {
    var x = new XMLHttpRequest();
    x.onload = function () { done(x.responseText.indexOf('SECRET') >= 0); };
    x.onerror = function () { done(false); };
    x.open('GET', secret);
    x.send();
  } catch (e) { done(false); }
});
Promise.all([byFetch, byRequest]).then(function (r) {
  document.body.style.background = r[0] || r[1] ? 'rgb($LEAKED)' : 'rgb($BLOCKED)';
});
</script></body>
EOT
  cp "$(dirname "$0")/../data/video/green.webm" "$WORK/clip.webm"
  cp1251 "film/$DEF/$DEF.txt" <<EOT
[$DEF]
0=1. Веб
1=2. Шпион
2=3. Видео
[Series]
0=http://127.0.0.1:$PORT/web.html
1=spy.html
2=clip.webm
EOT
  start_desktop
  start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300

  play_episode 0
  wait_pixel "$VIEW_X" "$VIEW_Y" "$WEB" 200
  play_episode 1
  spy_done() { pixel_is "$VIEW_X" "$VIEW_Y" "$BLOCKED" || pixel_is "$VIEW_X" "$VIEW_Y" "$LEAKED"; }
  retry 200 spy_done || fail "the local page's script did not finish: pixel $(client_pixel "$VIEW_X" "$VIEW_Y")"
  pixel_is "$VIEW_X" "$VIEW_Y" "$BLOCKED" || fail "a local page read a local file"
  play_episode 2
  retry 300 pixel_near $((40 + 240)) $((20 + 140)) "$GREEN" 24 ||
    fail "the local video does not show: pixel $(client_pixel $((40 + 240)) $((20 + 140)))"

  # The player page, with markup in the base: the page shows, nothing runs.
  local base='http://v.test/ x=1><script>document.body.style.background="red"</script>'
  printf 'x\n<embed flashvars="file=%sid-7/play/pervobitnoe.xml">\n' "$base" >"$WORK/listing.html"
  printf '[online]\r\nlisting=listing.html\r\nbase=%s\r\n' "$base" >"$WORK/film/online.txt"
  click 480 569
  wait_width 850 || fail "the list did not open"
  sleep 0.3
  local row
  row=$(first_grid_line)
  click 600 $((10 + row + row / 2))
  retry 100 page_has "id-7/play/pervobitnoe.xml" || fail "no player page with the identifier"
  page_has "<script" && fail "markup of the base stands in the player page"
  sleep 1
  wait_pixel "$VIEW_X" "$VIEW_Y" "$BG" 50
}

# Everything under a folder: each entry's kind, path and size, then each
# file's checksum.
tree_state() {
  (cd "$1" && find . -printf '%y %p %s %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# Pages in the episode frame try to make the web view save a file named like
# one the user has, in the Downloads folder and in the home folder: a link
# with a "download" attribute, a frame sent to an attachment, redirects to
# one, content the view cannot show, data: frames (the pages are served by
# tests/gui/attachment_server.py; the frame's own address is a redirect to an
# attachment or a data: page). Nothing under the home folder changes: no file
# is replaced, deleted or added. $1: "userdirs" for a user-dirs file naming
# Downloads, "plain" for none (WebKit would then save into the home folder).
downloads_refused() {
  make_catalogue
  local home=$WORK/home
  mkdir -p "$home/Downloads" "$WORK/xdg-cache" "$WORK/xdg-data" "$WORK/xdg-state" "$WORK/xdg-config"
  echo "the user's own notes" >"$home/notes.txt"
  echo "the user's downloaded notes" >"$home/Downloads/notes.txt"
  local config=$WORK/xdg-config
  if [[ $1 == userdirs ]]; then
    config=$home/.config
    mkdir -p "$config"
    # shellcheck disable=SC2016 # "$HOME" is the file's own notation, not expanded here
    echo 'XDG_DOWNLOAD_DIR="$HOME/Downloads"' >"$config/user-dirs.dirs"
  fi
  python3 -u "$(dirname "$0")/attachment_server.py" >"$WORK/http" 2>&1 &
  PIDS+=($!)
  retry 100 grep -q '^port' "$WORK/http" || fail "no HTTP server"
  local port data
  port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$WORK/http")
  data=$(printf '%s' "<a id=d href='data:text/plain,EVIL' download='notes.txt'>d</a><script>document.getElementById('d').click()</script>" | base64 -w0)
  cp1251 "film/$DEF/$DEF.txt" <<EOT
[$DEF]
0=1. Страница
1=2. Перенаправление
2=3. Данные
[Series]
0=http://127.0.0.1:$port/page.html
1=http://127.0.0.1:$port/redirect
2=data:text/html;base64,$data
EOT
  tree_state "$home" >"$WORK/before"
  start_desktop
  HOME=$home XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$WORK/xdg-cache XDG_DATA_HOME=$WORK/xdg-data \
    XDG_STATE_HOME=$WORK/xdg-state start_viewer
  wait_pixel "$VIEW_X" "$VIEW_Y" "$POSTER" 300

  play_episode 1
  retry 100 grep -q '^/attach$' "$WORK/http" || fail "the frame did not follow the redirect: $(tr '\n' ' ' <"$WORK/http")"
  play_episode 2
  sleep 1
  play_episode 0
  retry 100 grep -q '^/done$' "$WORK/http" || fail "the page did not run: $(tr '\n' ' ' <"$WORK/http")"
  retry 100 sh -c "[ \$(grep -c '^/redirect\$' '$WORK/http') -ge 3 ]" ||
    fail "the page did not navigate itself: $(tr '\n' ' ' <"$WORK/http")"
  for p in /attach /dl/notes.txt; do
    grep -q "^$p\$" "$WORK/http" || fail "$p was not asked for: $(tr '\n' ' ' <"$WORK/http")"
  done
  # What a download would do happens within moments of its response; give it
  # ample time before looking.
  sleep 3
  kill -0 "$VIEWER_PID" || fail "the viewer ended"
  tree_state "$home" >"$WORK/after"
  diff "$WORK/before" "$WORK/after" >&2 || fail "the home folder changed (above: < before, > after)"
}
case_download_userdirs() { downloads_refused userdirs; }
case_download_plain() { downloads_refused plain; }
