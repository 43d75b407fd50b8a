#!/usr/bin/env python3
"""Clicks with very long texts, under a virtual display (bench/run-long-text.sh
starts it): the viewer in a catalogue whose list holds a series name of
NAME_MB megabytes and whose first episode has a description of DESC_MB
megabytes. Times an episode click on that episode and a click on that list
row, from the click to the first paint after the handler, and reports the
peak memory of the viewer and of its web process.

  long_text_bench.py TVSHELF NAME_MB DESC_MB

TVSHELF is built with -DTVSHELF_TIMESTAMPS=ON. Times come from
CLOCK_MONOTONIC on both sides."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

from procs import children, peak_kb

TVSHELF, NAME_MB, DESC_MB = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
CLICKS = int(os.environ.get("CLICKS", "3"))
LIMIT = float(os.environ.get("LIMIT", "900"))  # seconds one click may take
STAMP = re.compile(r"^tvshelf-timestamp (\d+\.\d+) (\w+) (-?\d+)$")
DEF = "Звездные врата Вселенная сезон 1"


def words(count):
    """Cyrillic words of varied length, `count` bytes in Windows-1251 (a
    megabyte of them, repeated)."""
    rnd = random.Random(8)
    letters = "абвгдежзиклмнопрстуфхцчшщэюя"
    out, size = [], 0
    while size < min(count, 1 << 20):
        w = "".join(rnd.choice(letters) for _ in range(rnd.randint(1, 11)))
        out.append(w)
        size += len(w) + 1
    block = " ".join(out) + " "
    return (block * (count // len(block) + 1))[:count]


def write_cp1251(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("cp1251"))


def make_catalogue(work):
    long_name = "Длинное " + words(int(NAME_MB * 1e6))
    write_cp1251(os.path.join(work, "film/список_фильмов.txt"),
                 "[список фильмов]\nНазвание 0=%s\nНазвание 1=%s\n" % (DEF, long_name))
    write_cp1251(os.path.join(work, "film", DEF, DEF + ".txt"),
                 "[%s]\n0=1. Длинное описание\n1=2. Короткое\n[Series]\n0=ep1.html\n1=ep2.html\n"
                 "[описание]\n1=%s\n2=Короткое описание\n" % (DEF, words(int(DESC_MB * 1e6))))
    subprocess.run(["convert", "-size", "480x280", "xc:rgb(200,40,40)", os.path.join(work, "film", DEF + ".png")],
                   check=True)


def window(pid):
    for _ in range(600):
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True).stdout.split()
        for w in ids:
            info = subprocess.run(["xwininfo", "-id", w], capture_output=True, text=True).stdout
            if int(re.search(r"Width: (\d+)", info).group(1)) >= 500:
                return (int(re.search(r"Absolute upper-left X: +(-?\d+)", info).group(1)),
                        int(re.search(r"Absolute upper-left Y: +(-?\d+)", info).group(1)))
        time.sleep(0.1)
    raise RuntimeError("no viewer window")


def stamps(path):
    out = []
    for line in open(path, errors="replace"):
        m = STAMP.match(line.strip())
        if m:
            out.append((float(m.group(1)), m.group(2), int(m.group(3))))
    return out


def click_and_wait(err, origin, x, y, obj, events=1, drawn_inside=False):
    """Clicks, then waits for the handlers of `events` events of `obj` (a
    click on another list row brings two: the selection change, then the
    click) and the paint after the last; seconds from the click to that
    paint, and seconds the handlers took. With `drawn_inside` (the slide,
    which draws each of its steps within its handling, the last one too) the
    end of the handling stands for that paint."""
    before = len(stamps(err))
    subprocess.run(["xdotool", "mousemove", str(origin[0] + x), str(origin[1] + y)], check=True)
    time.sleep(0.3)
    start = time.monotonic()
    subprocess.run(["xdotool", "click", "1"], check=True)
    while time.monotonic() - start < LIMIT:
        s = stamps(err)[before:]
        done = [t for t, what, n in s if what == "handled" and n == obj]
        handled = done[events - 1] if len(done) >= events else None
        if handled is not None and drawn_inside:
            first = next(t for t, what, n in s if what == "event" and n == obj)
            return handled - start, handled - first
        if handled is not None:
            painted = next((t for t, what, _ in s if what == "painted" and t >= handled), None)
            if painted is not None:
                first = next(t for t, what, n in s if what == "event" and n == obj)
                return painted - start, handled - first
        time.sleep(0.05)
    return float("nan"), float("nan")


def main():
    work = tempfile.mkdtemp(prefix="tvshelf-long-")
    err = os.path.join(work, "err")
    try:
        make_catalogue(work)
        with open(err, "w") as e:
            p = subprocess.Popen([TVSHELF], cwd=work, stderr=e, stdout=subprocess.DEVNULL, start_new_session=True)
        origin = window(p.pid)
        time.sleep(2)
        episode, row, other = [], [], []
        for _ in range(CLICKS):
            episode.append(click_and_wait(err, origin, 20, 310 + 7, 0))      # the long description
            click_and_wait(err, origin, 20, 310 + 16 + 7, 1)                 # a short one
        slide = click_and_wait(err, origin, 480, 569, 80, drawn_inside=True)  # the list slides out
        time.sleep(1)
        row_height = 17
        shot = subprocess.run(["import", "-window", "root", "-crop", "1x100+%d+%d" % (origin[0] + 700, origin[1] + 10),
                               "+repage", "-depth", "8", "txt:-"], capture_output=True, text=True).stdout
        for line in shot.splitlines()[1:]:
            if "(35,35,35" in line:
                row_height = int(line.split(",")[1].split(":")[0]) + 1
                break
        for _ in range(CLICKS):
            row.append(click_and_wait(err, origin, 600, 10 + row_height + row_height // 2, 81, 2))  # the long name
            other.append(click_and_wait(err, origin, 600, 10 + row_height // 2, 81, 2))  # back to a short one
        viewer = peak_kb(p.pid)
        web = max([peak_kb(c) for c in children(p.pid)] + [0])
        print("name %.0f MB, description %.0f MB" % (NAME_MB, DESC_MB))
        def times(name, runs):
            print("%s: %s (handlers %s)" % (name, " ".join("%.3f" % t for t, _ in runs),
                                            " ".join("%.3f" % h for _, h in runs)))
        times("episode click, long description, s", episode)
        times("list slides out with the name, s  ", [slide])
        times("list click, long name, s          ", row)
        times("list click back, short name, s    ", other)
        print("peak RSS: viewer %d MB, largest child (web process) %d MB" % (viewer // 1024, web // 1024))
        os.killpg(p.pid, 15)
        p.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
