#!/usr/bin/env python3
"""Peak memory of the web process for hostile posters (bench/README.md,
"Hostile posters"): the viewer starts in a catalogue whose default series'
poster is (a) a PNG of 16384 x 16384 one-bit pixels, about 33 KB, or (b) a
link to /dev/zero; SECONDS_EACH after the poster page is written, the largest
peak resident memory among the processes below it (the web process) is
printed, then the viewer is ended.
Runs under an X display (bench/run-poster-memory.sh starts one).

  poster_memory.py TVSHELF"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from procs import children, peak_kb

TVSHELF = sys.argv[1]
SECONDS = float(os.environ.get("SECONDS_EACH", "8"))
DEF = "Звездные врата Вселенная сезон 1"


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def huge_png(side):
    rows = b"".join(b"\0" + b"\0" * (side // 8) for _ in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def measure(make_poster):
    work = tempfile.mkdtemp(prefix="tvshelf-poster-")
    try:
        os.makedirs(os.path.join(work, "film"))
        with open(os.path.join(work, "film/список_фильмов.txt"), "wb") as f:
            f.write(("[список фильмов]\r\nНазвание 0=%s\r\n" % DEF).encode("cp1251"))
        make_poster(os.path.join(work, "film", DEF + ".png"))
        p = subprocess.Popen([TVSHELF], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        peak = 0
        # The poster page is written once the web view exists; from then on
        # the web process has SECONDS to load it.
        start = time.monotonic()
        while not os.path.exists(os.path.join(work, "111.htm")) and time.monotonic() - start < 120:
            time.sleep(0.1)
        end = time.monotonic() + SECONDS
        while time.monotonic() < end:
            peak = max([peak] + [peak_kb(c) for c in children(p.pid)])
            time.sleep(0.2)
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        return peak
    finally:
        shutil.rmtree(work, ignore_errors=True)


def png(path):
    with open(path, "wb") as f:
        f.write(huge_png(16384))


def zero(path):
    os.symlink("/dev/zero", path)


def plain(path):
    subprocess.run(["convert", "-size", "480x280", "xc:rgb(200,40,40)", path], check=True)


for name, make in (("480 x 280 PNG poster (for comparison)", plain), ("16384 x 16384 PNG poster", png),
                   ("poster linked to /dev/zero", zero)):
    print("%s: web process peak RSS %d MB within %.0f s of the page" % (name, measure(make) // 1024, SECONDS))
