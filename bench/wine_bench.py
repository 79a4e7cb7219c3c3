#!/usr/bin/env python3
"""Figures of the Windows program, tumbo.exe, under Wine on a real X server (Xvfb, openbox,
tint2), measured as bench/desktop_bench.py measures the Linux one: the time from spawn to the
first shaped frame of the sample with a warm wineserver, and the CPU time of the tumbo.exe process
and of the wineserver while it plays a 200x200 picture at 10 fps, from /proc.

    python3 bench/wine_bench.py [BUILD_DIR] [--runs N] [--rounds N] [--seconds S]

BUILD_DIR is the Windows build (build-windows by default), after
`cmake --build --preset windows`. A run here (2 shared cores, Wine 8):

    start to first shaped frame: median 171 ms, worst 210 ms (210, 171, 202, 192, 158, 95, 100)
    200x200 stripes at 10 fps, round 1: tumbo.exe 17.74 %, wineserver 1.25 % of a core
    200x200 figure at 10 fps, round 1: tumbo.exe 1.51 %, wineserver 1.07 % of a core
"""

import argparse
import glob
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("build_dir", nargs="?", default=os.path.join(HERE, "..", "build-windows"))
parser.add_argument("--runs", type=int, default=7, help="start-ups timed")
parser.add_argument("--rounds", type=int, default=3, help="rounds of the CPU figure")
parser.add_argument("--seconds", type=float, default=12, help="length of one CPU measurement")
ARGS = parser.parse_args()
os.environ["TUMBO_BUILD_DIR"] = os.path.abspath(ARGS.build_dir)
# desktop_bench's first-frame waiter and /proc readers, with its own arguments left at their
# defaults.
sys.argv = sys.argv[:1]

import desktop_bench  # noqa: E402
from desktop import WINE_RUN, Desktop  # noqa: E402
from test_under_wine import TUMBO_EXE, WINE_PREFIX, stop_wine, use_wine_on  # noqa: E402


def wineserver_pid():
    """The server of the tests' Wine prefix, found by the prefix in its environment."""
    for environ in glob.glob("/proc/[0-9]*/environ"):
        pid = int(environ.split("/")[2])
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if b"wineserver" not in cmdline.read().split(b"\0")[0]:
                    continue
            with open(environ, "rb") as variables:
                if f"WINEPREFIX={WINE_PREFIX}".encode() in variables.read().split(b"\0"):
                    return pid
        except OSError:
            continue
    raise RuntimeError("no wineserver for " + WINE_PREFIX)


def spawn(desktop, workdir):
    return desktop.spawn([WINE_RUN, TUMBO_EXE], cwd=workdir,
                         env=dict(desktop.env, **{key: os.environ[key] for key in
                                                  ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")}))


def close(desktop, screen, process):
    """Ends the program through its window (WM_CLOSE), as a person would."""
    desktop.xlib.close_window(screen.find("Tumbo"))
    process.wait(timeout=10)


def measure_start(desktop, screen, workdir):
    desktop_bench.clear(workdir)
    shutil.copy(os.path.join(HERE, "..", "res", "sample", "mimbly.gif"), workdir)
    times = []
    for _ in range(ARGS.runs):
        start = time.monotonic()
        process = spawn(desktop, workdir)
        # Every frame of the sample cuts pixels out: a shape smaller than the whole 150x150
        # window is a frame's.
        times.append(screen.time_to_first_frame(process, start, "Tumbo",
                                                lambda area: 0 < area < 150 * 150))
        close(desktop, screen, process)
        os.remove(os.path.join(workdir, "config.ini"))
    return times


# The pictures played at 10 fps: desktop_bench's stripes, whose outline changes every frame and
# is cut into some 600 rectangles, and a plain block that moves a little each frame, as a drawn
# figure does; the two tell the cost of the window region from that of the pixels.
PICTURES = (("stripes", lambda path: desktop_bench.write_stripes_gif(path, 200, 200, 20, 10)),
            ("figure", lambda path: desktop_bench.write_figure_gif(path, 200, 20, 10)))


def measure_cpu(desktop, screen, workdir, server, write):
    desktop_bench.clear(workdir)
    write(os.path.join(workdir, "pet.gif"))
    rounds = []
    for _ in range(ARGS.rounds):
        process = spawn(desktop, workdir)
        screen.time_to_first_frame(process, time.monotonic(), "Tumbo", lambda area: area > 0)
        time.sleep(1.5)
        own, served = (desktop_bench.cpu_seconds(process.pid),
                       desktop_bench.cpu_seconds(server))
        start = time.monotonic()
        time.sleep(ARGS.seconds)
        elapsed = time.monotonic() - start
        own = desktop_bench.cpu_seconds(process.pid) - own
        served = desktop_bench.cpu_seconds(server) - served
        close(desktop, screen, process)
        rounds.append((100 * own / elapsed, 100 * served / elapsed))
    return rounds


def main():
    if not os.access(TUMBO_EXE, os.R_OK):
        sys.exit(f"{TUMBO_EXE} is missing: cmake --build --preset windows")
    desktop = Desktop()
    workdir = tempfile.mkdtemp(prefix="tumbo-wine-bench-")
    print(f"taken {time.strftime('%Y-%m-%d %H:%M:%S')}, load average "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    try:
        use_wine_on(desktop)
        screen = desktop_bench.Screen(desktop)
        desktop.move_mouse(1900, 1060)
        # One start first, so that the server, its services and the desktop process are warm.
        shutil.copy(os.path.join(HERE, "..", "res", "sample", "mimbly.gif"), workdir)
        warm = spawn(desktop, workdir)
        screen.time_to_first_frame(warm, time.monotonic(), "Tumbo", lambda area: area > 0,
                                   timeout=60)
        close(desktop, screen, warm)
        times = measure_start(desktop, screen, workdir)
        print(f"start to first shaped frame: median {statistics.median(times):.0f} ms, worst "
              f"{max(times):.0f} ms ({', '.join(f'{t:.0f}' for t in times)})")
        for label, write in PICTURES:
            for n, (own, served) in enumerate(measure_cpu(desktop, screen, workdir,
                                                          wineserver_pid(), write)):
                print(f"200x200 {label} at 10 fps, round {n + 1}: tumbo.exe {own:.2f} %, "
                      f"wineserver {served:.2f} % of a core", flush=True)
    finally:
        desktop.close()
        stop_wine()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
