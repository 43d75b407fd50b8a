"""The position reports' cost (bench/run-playback.sh): the viewer with
reports and without, each playing the catalogue's first episode from its
play link for SECONDS_PLAYED seconds, RUNS times in random interleaved order.
Prints the medians of CPU time per second played, of the viewer's own
process, of its web process and of all its processes.

Every run is checked before it counts: the frame's picture moves, and the
store holds a position for the episode after a run with reports and none
after one without."""
import os
import random
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from procs import children  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD, WORK = sys.argv[1], sys.argv[2]
CATALOGUE = os.path.join(BUILD, "catalogue")
RUNS = int(os.environ.get("RUNS", "5"))
PLAYED = float(os.environ.get("SECONDS_PLAYED", "20"))
TICK = os.sysconf("SC_CLK_TCK")
VARIANTS = ("reports", "plain")


def sh(script):
    return subprocess.run(["bash", "-c", script], capture_output=True, text=True, check=True).stdout


def main_window(pid):
    lib = os.path.join(ROOT, "scripts/lib/display.sh")
    for _ in range(300):
        out = subprocess.run(["bash", "-c", f'source "{lib}"; find_main_window {pid} && echo "$WIN"'],
                             capture_output=True, text=True).stdout.split()
        if out:
            win = out[-1]
            info = sh(f"xwininfo -id {win}")
            g = {}
            for line in info.splitlines():
                line = line.strip()
                for key in ("Absolute upper-left X", "Absolute upper-left Y"):
                    if line.startswith(key + ":"):
                        g[key[-1]] = int(line.split(":")[1])
            return g["X"], g["Y"]
        time.sleep(0.1)
    raise SystemExit("the viewer's window did not appear")


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def cpu_ticks(pid):
    """CPU ticks (user + system) of `pid` and of each process below it, by name."""
    out = {}
    for p in [pid] + children(pid):
        try:
            stat = open(f"/proc/{p}/stat").read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        out[(p, name)] = int(fields[11]) + int(fields[12])
    return out


def frame_moves(ox, oy):
    shots = []
    for i in range(2):
        path = os.path.join(WORK, f"shot{i}.png")
        subprocess.run(["import", "-window", "root", "-crop", f"480x230+{ox + 40}+{oy + 20}", "+repage",
                        "-depth", "8", path], check=True)
        shots.append(path)
        if i == 0:
            time.sleep(2)
    r = subprocess.run(["compare", "-metric", "AE", *shots, "null:"], capture_output=True, text=True)
    try:
        return int(float(r.stderr.split()[0])) > 50
    except (ValueError, IndexError):
        return False


def stored_episodes(state):
    """How many episodes the store of a run holds (a play of less than 30 s
    is kept with the position 0)."""
    path = os.path.join(state, "tvshelf", "state.sqlite")
    if not os.path.exists(path):
        return 0
    with sqlite3.connect(path) as db:
        return db.execute("SELECT count(*) FROM episodes").fetchone()[0]


def run(variant):
    state = tempfile.mkdtemp(dir=WORK)
    env = dict(os.environ, XDG_STATE_HOME=state)
    viewer = subprocess.Popen([os.path.join(BUILD, variant, "tvshelf")], cwd=CATALOGUE, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ox, oy = main_window(viewer.pid)
        time.sleep(1.0)
        click(ox + 20, oy + 310 + 7)   # the first episode's link
        time.sleep(0.3)
        click(ox + 365, oy + 457)      # its play link
        time.sleep(4.0)                # the page loads and the pipeline settles
        before, t0 = cpu_ticks(viewer.pid), time.monotonic()
        time.sleep(PLAYED / 2)
        moving = frame_moves(ox, oy)
        time.sleep(max(0.0, PLAYED - (time.monotonic() - t0)))
        after, t1 = cpu_ticks(viewer.pid), time.monotonic()
    finally:
        viewer.send_signal(signal.SIGTERM)
        try:
            viewer.wait(10)
        except subprocess.TimeoutExpired:
            viewer.kill()
            viewer.wait()
    if not moving:
        raise SystemExit(f"{variant}: the episode's picture did not move")
    kept = stored_episodes(state)
    if variant == "reports" and not kept:
        raise SystemExit("reports: the store holds nothing after playing")
    if variant == "plain" and kept:
        raise SystemExit("plain: the store holds an episode though nothing reports")
    seconds = t1 - t0
    share = {"viewer": 0.0, "web": 0.0, "all": 0.0}
    for key, ticks in after.items():
        used = (ticks - before.get(key, 0)) / TICK / seconds * 100
        share["all"] += used
        if key[0] == viewer.pid:
            share["viewer"] += used
        elif key[1].startswith("WebKitWebProces"):
            share["web"] += used
    return share


def main():
    results = {v: [] for v in VARIANTS}
    order = [v for _ in range(RUNS) for v in random.sample(VARIANTS, len(VARIANTS))]
    for variant in order:
        results[variant].append(run(variant))
    print(f"CPU time per second played (% of one core), medians of {RUNS} runs of "
          f"{PLAYED:.0f} s each, in random interleaved order:\n")
    print("| viewer | its own process | web process | all its processes |")
    print("|---|---:|---:|---:|")
    med = {}
    for v in VARIANTS:
        med[v] = {k: statistics.median(r[k] for r in results[v]) for k in ("viewer", "web", "all")}
        label = "with position reports (as shipped)" if v == "reports" else "without (-DTVSHELF_PLAYBACK_REPORTS=OFF)"
        print(f"| {label} | {med[v]['viewer']:.1f} % | {med[v]['web']:.1f} % | {med[v]['all']:.1f} % |")
    d = {k: med["reports"][k] - med["plain"][k] for k in ("viewer", "web", "all")}
    print(f"| difference | {d['viewer']:+.1f} | {d['web']:+.1f} | {d['all']:+.1f} |")
    print("\nEvery run, all processes (%):")
    for v in VARIANTS:
        print(f"- {v}: " + ", ".join(f"{r['all']:.1f}" for r in results[v]))


main()
