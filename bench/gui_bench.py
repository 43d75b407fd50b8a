#!/usr/bin/env python3
"""Display benchmarks of the viewer against peers, in one run under a virtual
display (bench/run-gui.sh starts it): start-up against surf, the episode
click against GdkPixbuf + GtkImage, the slide against the same slide in plain
GTK (time, and what is drawn as counted from outside through X DAMAGE), its
bare pauses and its bare resize steps. Prints Markdown tables of medians.

Times come from CLOCK_MONOTONIC everywhere: the viewer's timestamps (built
with -DTVSHELF_TIMESTAMPS=ON), the peers' identical timestamps and xlaunch's
observations of the X server."""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1]          # holds tvshelf (with timestamps), xlaunch, gui_peers
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(ROOT, "demo")
TVSHELF = os.path.join(BUILD, "tvshelf")
XLAUNCH = os.path.join(BUILD, "xlaunch")
PEERS = os.path.join(BUILD, "gui_peers")
DAMAGE_PROBE = os.path.join(BUILD, "damage_probe")
RUNS = int(os.environ.get("RUNS", "12"))
STAMP = re.compile(r"^(?:tvshelf|peer)-timestamp (\d+\.\d+) (\w+) (-?\d+)$")


def stamps(text):
    out = []
    for line in text.splitlines():
        m = STAMP.match(line)
        if m:
            out.append((float(m.group(1)), m.group(2), int(m.group(3))))
    return out


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def run(cmd, **kw):
    kw.setdefault("timeout", 30)
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


# ---------------------------------------------------------------- start-up

def launch(settle, cmd, cwd):
    """xlaunch: returns (its report lines, the program's stderr)."""
    with tempfile.TemporaryFile("w+") as err:
        p = subprocess.run([XLAUNCH, str(settle)] + cmd, cwd=cwd, stdout=subprocess.PIPE,
                           stderr=err, text=True, timeout=60)
        err.seek(0)
        return p.stdout.splitlines(), err.read()


def parse_launch(lines):
    start = mapped = None
    titles, rss = [], []
    for line in lines:
        part = line.split(" ", 2)
        if part[0] == "start":
            start = float(part[1])
        elif part[0] == "mapped":
            mapped = float(part[1])
        elif part[0] == "title":
            titles.append((float(part[1]), part[2] if len(part) > 2 else ""))
        elif part[0] == "rss":
            pid, name, kb = line.split()[1:4]
            rss.append((name, int(kb)))
    return start, mapped, titles, rss


def rss_of(rss, prefix):
    return sum(kb for name, kb in rss if name.startswith(prefix))


def startup_tvshelf():
    lines, err = launch(3, [TVSHELF], DEMO)
    start, mapped, _, rss = parse_launch(lines)
    s = stamps(err)
    loaded = [t for t, what, _ in s if what == "loaded"]
    shown = [t for t, what, _ in s if what == "shown"]
    # The first load is the blank page the web view starts with, the second
    # the poster page.
    return {"mapped": mapped - start, "shown": shown[0] - start, "loaded": loaded[1] - start,
            "ui": rss_of(rss, "tvshelf"), "web": rss_of(rss, "WebKitWebProces"),
            "net": rss_of(rss, "WebKitNetworkPr")}


def startup_surf(page):
    lines, _ = launch(3, ["surf", "file://" + page], DEMO)
    start, mapped, titles, rss = parse_launch(lines)
    # surf prefixes its title with "[NN%] " until the load progress reaches
    # 100 %: the first title without it is the page loaded.
    done = [t for t, title in titles if title and not title.startswith("[") and page in title]
    return {"mapped": mapped - start, "loaded": done[0] - start,
            "ui": rss_of(rss, "surf"), "web": rss_of(rss, "WebKitWebProces"),
            "net": rss_of(rss, "WebKitNetworkPr")}


def bench_startup():
    page = os.path.join(DEMO, "111.htm")
    startup_tvshelf()  # warm-up; leaves the poster page the viewer writes
    saved = open(page, "rb").read()

    def surf():
        with open(page, "wb") as f:
            f.write(saved)
        return startup_surf(page)

    surf()  # warm-up
    ours, theirs = [], []
    for _ in range(RUNS):
        order = [("t", startup_tvshelf), ("s", surf)]
        random.shuffle(order)
        for who, f in order:
            (ours if who == "t" else theirs).append(f())
    for name in ("111.htm", "Text.txt"):
        if os.path.exists(os.path.join(DEMO, name)):
            os.remove(os.path.join(DEMO, name))
    m = lambda rows, k: median([r[k] for r in rows])
    print("### 2. Start-up (demo catalogue, %d runs each, interleaved in random order)\n" % RUNS)
    print("| figure | tvshelf | surf | tvshelf ÷ surf |")
    print("|---|---:|---:|---:|")
    for k, label in (("mapped", "exec → window managed (ms)"), ("loaded", "exec → poster page loaded (ms)")):
        a, b = m(ours, k) * 1000, m(theirs, k) * 1000
        print("| %s | %.0f | %.0f | %.2f× |" % (label, a, b, a / b))
    print("| exec → StartUp's end, window shown (ms) | %.0f | | |" % (m(ours, "shown") * 1000))
    for k, label in (("ui", "RSS, own process (MB)"), ("web", "RSS, WebKit web process (MB)"),
                     ("net", "RSS, WebKit network process (MB)")):
        a, b = m(ours, k) / 1024, m(theirs, k) / 1024
        print("| %s | %.1f | %.1f | %.2f× |" % (label, a, b, a / b))
    a = median([r["ui"] + r["web"] + r["net"] for r in ours]) / 1024
    b = median([r["ui"] + r["web"] + r["net"] for r in theirs]) / 1024
    print("| RSS, all three (MB) | %.1f | %.1f | %.2f× |" % (a, b, a / b))
    print()
    print("Spread (min-max, ms) exec → loaded: tvshelf %.0f-%.0f, surf %.0f-%.0f; "
          "exec → managed: tvshelf %.0f-%.0f, surf %.0f-%.0f.\n" % (
              min(r["loaded"] for r in ours) * 1000, max(r["loaded"] for r in ours) * 1000,
              min(r["loaded"] for r in theirs) * 1000, max(r["loaded"] for r in theirs) * 1000,
              min(r["mapped"] for r in ours) * 1000, max(r["mapped"] for r in ours) * 1000,
              min(r["mapped"] for r in theirs) * 1000, max(r["mapped"] for r in theirs) * 1000))


# ---------------------------------------------------------------- X helpers

def main_window(pid):
    for _ in range(300):
        try:
            ids = run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).stdout.split()
        except subprocess.CalledProcessError:
            ids = []
        for w in ids:
            info = run(["xwininfo", "-id", w]).stdout
            width = int(re.search(r"Width: (\d+)", info).group(1))
            if width >= 500:
                x = int(re.search(r"Absolute upper-left X: +(-?\d+)", info).group(1))
                y = int(re.search(r"Absolute upper-left Y: +(-?\d+)", info).group(1))
                return x, y, int(w)
        time.sleep(0.1)
    raise RuntimeError("no window of pid %d" % pid)


def click(origin, x, y, hover=0.25):
    # No --sync: xdotool may wait forever for a move to where the pointer is.
    run(["xdotool", "mousemove", str(origin[0] + x), str(origin[1] + y)], timeout=10)
    time.sleep(hover)
    run(["xdotool", "click", "1"])


class Program:
    """A program with its stderr in a file, ended by its process group."""

    def __init__(self, cmd, cwd):
        self.err = tempfile.NamedTemporaryFile("w+", delete=False)
        self.p = subprocess.Popen(cmd, cwd=cwd, stderr=self.err, stdout=subprocess.DEVNULL,
                                  start_new_session=True)
        x, y, self.window = main_window(self.p.pid)
        self.origin = (x, y)

    def stamps(self):
        return stamps(open(self.err.name).read())

    def end(self):
        try:
            os.killpg(self.p.pid, 15)
        except ProcessLookupError:
            pass
        self.p.wait()
        os.unlink(self.err.name)


def first_paint_after(s, t):
    for when, what, _ in s:
        if what == "painted" and when >= t:
            return when
    return None


# ---------------------------------------------------------------- catalogue

DEF = "Звездные врата Вселенная сезон 1"


def write_cp1251(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp1251"))


def make_catalogue(work, small, large):
    write_cp1251(os.path.join(work, "film/список_фильмов.txt"),
                 "[список фильмов]\nНазвание 0=%s\nНазвание 1=Другой\n" % DEF)
    write_cp1251(os.path.join(work, "film", DEF, DEF + ".txt"),
                 "[%s]\n0=1. Малый кадр\n1=2. Большой кадр\n[Series]\n0=ep1.html\n1=ep2.html\n"
                 "[описание]\n1=Описание первой серии\n2=Описание второй серии\n" % DEF)
    stills = os.path.join(work, "film", DEF, DEF)
    os.makedirs(stills, exist_ok=True)
    shutil.copy(small, os.path.join(stills, "1.jpg"))
    shutil.copy(large, os.path.join(stills, "2.jpg"))
    run(["convert", "-size", "480x280", "xc:rgb(200,40,40)", os.path.join(work, "film", DEF + ".png")])


# ---------------------------------------------------------------- episode click

CLICKS = int(os.environ.get("CLICKS", "8"))


def click_session(cmd, cwd, results):
    prog = Program(cmd, cwd)
    try:
        time.sleep(1.5)
        for _ in range(CLICKS):
            for n in (1, 0):  # link 1: the large still, link 0: the small one
                click(prog.origin, 20, 310 + 16 * n + 7)
                time.sleep(0.5)
        s = prog.stamps()
    finally:
        prog.end()
    for i, (t, what, n) in enumerate(s):
        if what != "event" or n not in (0, 1):
            continue
        handled = next(w for w, wh, k in s[i:] if wh == "handled" and k == n)
        painted = first_paint_after(s, handled)
        if painted is not None:
            results[n].append((handled - t, painted - t))


def bench_click(stills):
    work = tempfile.mkdtemp(prefix="tvshelf-click-")
    try:
        make_catalogue(work, stills[0], stills[1])
        ours, theirs = {0: [], 1: []}, {0: [], 1: []}
        for _ in range(2):
            click_session([TVSHELF], work, ours)
            click_session([PEERS, "click", stills[0], stills[1]], work, theirs)
    finally:
        shutil.rmtree(work)
    print("### 3. Episode click (%d clicks per still and program, two sessions each, alternating)\n"
          % (2 * CLICKS))
    print("| still | figure | tvshelf ms | GdkPixbuf + GtkImage ms | tvshelf ÷ peer |")
    print("|---|---|---:|---:|---:|")
    for n, label in ((0, "640 × 360"), (1, "1920 × 1080")):
        for k, fig in ((1, "event → next frame painted"), (0, "event → handler done")):
            a = median([r[k] for r in ours[n]]) * 1000
            b = median([r[k] for r in theirs[n]]) * 1000
            print("| %s | %s | %.1f | %.1f | %.2f× |" % (label, fig, a, b, a / b))
    print()
    for n, label in ((0, "640 × 360"), (1, "1920 × 1080")):
        print("Spread (min-max, ms) event → painted, %s: tvshelf %.1f-%.1f (n=%d), peer %.1f-%.1f (n=%d).  " % (
            label, min(r[1] for r in ours[n]) * 1000, max(r[1] for r in ours[n]) * 1000, len(ours[n]),
            min(r[1] for r in theirs[n]) * 1000, max(r[1] for r in theirs[n]) * 1000, len(theirs[n])))
    print()


# ---------------------------------------------------------------- slide

def probe_window(window, seconds=60):
    """Starts the damage probe on a window; returns it once it watches."""
    p = subprocess.Popen([DAMAGE_PROBE, str(window), str(seconds)], stdout=subprocess.PIPE, text=True)
    if p.stdout.readline().strip() != "ready":
        raise RuntimeError("the damage probe did not start")
    return p


def probed_frames(p):
    """Ends the probe; its frames as (time, window width)."""
    p.terminate()
    out = p.communicate(timeout=10)[0]
    return [(float(f[1]), int(f[2])) for f in (line.split() for line in out.splitlines()) if f and f[0] == "frame"]


# The probe reads a notification a little after the drawing: frames up to
# this long after the slide's end still belong to it.
LATE = 0.010


def drawn(frames, begin, end, start_width):
    """Frames drawn during a slide, and how many of its 70 widths after the
    one it starts from were among them."""
    inside = [w for t, w in frames if begin <= t <= end + LATE]
    widths = {w for w in inside if w != start_width and 570 <= w <= 850 and (w - 570) % 4 == 0}
    return len(inside), len(widths)


def cpu_ms(pid):
    """CPU time (ms) that the process has used so far, all its threads."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total / 1e6


def display_servers():
    """The pids of this display's X server and window manager."""
    display = os.environ["DISPLAY"]
    xserver = wm = None
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            argv = open("/proc/%s/cmdline" % entry, "rb").read().split(b"\0")
            if argv[0].endswith(b"Xvfb") and len(argv) > 1 and argv[1].decode() == display:
                xserver = int(entry)
            elif argv[0].endswith(b"openbox"):
                env = open("/proc/%s/environ" % entry, "rb").read().split(b"\0")
                if ("DISPLAY=" + display).encode() in env:
                    wm = int(entry)
        except (FileNotFoundError, ProcessLookupError, PermissionError, IndexError):
            continue
    return xserver, wm


def cpu_of(pids):
    return [cpu_ms(p) for p in pids]


def peer_span(cmd):
    s = stamps(subprocess.run(cmd, capture_output=True, text=True, timeout=60).stderr)
    begin = next(t for t, w, _ in s if w == "begin")
    end = next(t for t, w, _ in s if w == "end")
    return end - begin


def peer_slide():
    """The plain-GTK slide, opening and closing, watched from outside:
    {open: (ms, frames, widths)}."""
    with tempfile.TemporaryFile("w+") as err:
        p = subprocess.Popen([PEERS, "slide"], stdin=subprocess.PIPE, stderr=err, stdout=subprocess.DEVNULL)
        try:
            window = main_window(p.pid)[2]
            time.sleep(0.5)
            probe = probe_window(window)
            ready = time.monotonic()
            watched = [p.pid] + list(display_servers())
            before = cpu_of(watched)
            p.stdin.write(b"go\n")
            p.stdin.close()
            # The peer's CPU time is read just before it exits: it settles
            # (idle) for 300 ms after its closing slide.
            after = before
            while p.poll() is None:
                after = cpu_of(watched)
                time.sleep(0.05)
        finally:
            if p.poll() is None:
                p.kill()
        frames = probed_frames(probe)
        err.seek(0)
        s = stamps(err.read())
    out = {}
    for open_ in (1, 0):
        begin = next(t for t, w, n in s if w == "begin" and n == open_)
        end = next(t for t, w, n in s if w == "end" and n == open_)
        if begin < ready:
            raise RuntimeError("the peer slid before the probe watched")
        # The CPU time of both slides, halved: (program, X server, window manager).
        cpu = tuple((a - b) / 2 for a, b in zip(after, before))
        out[open_] = ((end - begin) * 1000,) + drawn(frames, begin, end, 570 if open_ else 850) + cpu
    return out


def bench_slide():
    work = tempfile.mkdtemp(prefix="tvshelf-slide-")
    ours = {1: [], 0: []}     # open: [(ms, frames, widths)]
    theirs = {1: [], 0: []}
    sleeps, resizes, resizes_paused = [], [], []
    try:
        make_catalogue(work, os.path.join(BUILD, "still-640x360.jpg"), os.path.join(BUILD, "still-1920x1080.jpg"))
        # No first still: a large one would cover the list link.
        os.remove(os.path.join(work, "film", DEF, DEF, "1.jpg"))
        prog = Program([TVSHELF], work)
        try:
            time.sleep(1.5)
            for _ in range(RUNS):
                for open_ in (1, 0):
                    before = len([1 for _, w, n in prog.stamps() if w == "handled" and n == 80])
                    probe = probe_window(prog.window)
                    watched = [prog.p.pid] + list(display_servers())
                    cpu_before = cpu_of(watched)
                    click(prog.origin, 480, 569)
                    for _ in range(200):  # until the slide has been handled
                        time.sleep(0.1)
                        s = prog.stamps()
                        if len([1 for _, w, n in s if w == "handled" and n == 80]) > before:
                            break
                    cpu = tuple(a - b for a, b in zip(cpu_of(watched), cpu_before))
                    time.sleep(0.5)
                    frames = probed_frames(probe)
                    begin = [t for t, w, n in s if w == "event" and n == 80][-1]
                    end = next(t for t, w, n in s if w == "handled" and n == 80 and t >= begin)
                    ours[open_].append(((end - begin) * 1000,) + drawn(frames, begin, end, 570 if open_ else 850) + cpu)
                for open_, row in peer_slide().items():
                    theirs[open_].append(row)
                sleeps.append(peer_span([PEERS, "sleep"]))
                resizes.append(peer_span([PEERS, "resize", "0"]))
                resizes_paused.append(peer_span([PEERS, "resize", "8"]))
        finally:
            prog.end()
    finally:
        shutil.rmtree(work)
    m = lambda rows, k: median([r[k] for r in rows])
    print("### 4. Slide (%d opening and %d closing slides of each program, interleaved)\n" % (len(ours[1]), len(ours[0])))
    print("| slide | program | ms | ÷ 568 ms of pauses | frames drawn | widths drawn, of the 70 after the first "
          "| CPU ms: program | X server | window manager |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for open_, label in ((1, "opening"), (0, "closing")):
        for who, rows in (("tvshelf", ours[open_]), ("plain-GTK peer", theirs[open_])):
            ms = m(rows, 0)
            print("| %s | %s | %.1f | %.3f× | %d | %d | %.1f | %.1f | %.1f |" % (
                label, who, ms, ms / 568, m(rows, 1), m(rows, 2), m(rows, 3), m(rows, 4), m(rows, 5)))
    print()
    for open_, label in ((1, "opening"), (0, "closing")):
        print("Spread (min-max), %s: tvshelf %.1f-%.1f ms, %d-%d widths; peer %.1f-%.1f ms, %d-%d widths.  " % (
            label, min(r[0] for r in ours[open_]), max(r[0] for r in ours[open_]),
            min(r[2] for r in ours[open_]), max(r[2] for r in ours[open_]),
            min(r[0] for r in theirs[open_]), max(r[0] for r in theirs[open_]),
            min(r[2] for r in theirs[open_]), max(r[2] for r in theirs[open_])))
    print()
    o = m(ours[1], 0)
    print("| peer, no drawing counted | ms | ÷ 568 ms of pauses | tvshelf opening ÷ this |")
    print("|---|---:|---:|---:|")
    for label, xs in (("71 × 8 ms sleep, nothing else", sleeps),
                      ("the 71 resize steps with their event processing, no pauses", resizes),
                      ("the same 71 resize steps with the 8 ms pauses", resizes_paused)):
        v = median(xs) * 1000
        print("| %s | %.1f | %.3f× | %.2f× |" % (label, v, v / 568, o / v))
    print()


def main():
    stills = (os.path.join(BUILD, "still-640x360.jpg"), os.path.join(BUILD, "still-1920x1080.jpg"))
    which = sys.argv[2:] or ["startup", "click", "slide"]
    if "startup" in which:
        bench_startup()
    if "click" in which:
        bench_click(stills)
    if "slide" in which:
        bench_slide()


if __name__ == "__main__":
    main()
