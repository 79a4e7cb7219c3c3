#!/usr/bin/env python3
"""Figures of the running program on a real X server: CPU and memory while playing, the time to
the first shaped frame, and the time from a double click to the next picture on screen.

    python3 bench/desktop_bench.py [BUILD_DIR]
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
if len(sys.argv) > 1:
    os.environ["TUMBO_BUILD_DIR"] = os.path.abspath(sys.argv[1])

from desktop import TUMBO, Desktop, Window, figure, wait_until, write_gif  # noqa: E402

KEY = (255, 0, 255)
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def moving_frames(width, height, count):
    """Frames whose cut-out moves, so every frame has its own shape."""
    return [figure(width, height, KEY, (40, 160, 60),
                   lambda x, y, i=i: (x + y + 7 * i) % 40 < 10) for i in range(count)]


def pet(desktop):
    def find():
        ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split()
        return Window(desktop, int(ids[0])) if ids else None
    return wait_until(find, timeout=30, interval=0.005, what="the pet")


def play(desktop, workdir, delay, seconds=10):
    process = desktop.spawn([TUMBO], cwd=workdir)
    pet(desktop)
    time.sleep(1)
    before = cpu_seconds(process.pid)
    time.sleep(seconds)
    used = cpu_seconds(process.pid) - before
    rss = rss_mb(process.pid)
    process.terminate()
    process.wait(timeout=10)
    fps = 100 / delay
    print(f"play 200x200 at {fps:.0f} fps: CPU {100 * used / seconds:.2f} % of one core, "
          f"resident {rss:.1f} MB")


def first_frame(desktop, workdir, expected_area, runs=5):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        process = desktop.spawn([TUMBO], cwd=workdir)
        window = pet(desktop)
        wait_until(lambda: window.shape_area() == expected_area, timeout=30, interval=0.002,
                   what="the first shaped frame")
        times.append((time.monotonic() - start) * 1000)
        process.terminate()
        process.wait(timeout=10)
        os.remove(os.path.join(workdir, "config.ini"))
    return times


def switch_time(desktop, workdir, first_area, second_area, runs=5):
    times = []
    process = desktop.spawn([TUMBO], cwd=workdir)
    window = pet(desktop)
    for run in range(runs):
        wait_until(lambda: window.shape_area() in (first_area, second_area), timeout=60,
                   what="a picture")
        current = window.shape_area()
        target = second_area if current == first_area else first_area
        g = window.geometry()
        spot = (g["x"] + g["width"] - 5, g["y"] + g["height"] - 5)
        desktop.move_mouse(*spot)
        start = time.monotonic()
        desktop.x("xdotool", "click", "--repeat", "2", "--delay", "60", "1")
        wait_until(lambda: window.shape_area() == target, timeout=60, interval=0.002,
                   what="the next picture")
        times.append((time.monotonic() - start) * 1000 - 60)
    process.terminate()
    process.wait(timeout=10)
    return times


def main():
    desktop = Desktop()
    workdir = tempfile.mkdtemp(prefix="tumbo-bench-")
    try:
        for delay in (10, 2):
            for name in os.listdir(workdir):
                os.remove(os.path.join(workdir, name))
            write_gif(os.path.join(workdir, "pet.gif"), moving_frames(200, 200, 20), delay)
            play(desktop, workdir, delay)

        for name in os.listdir(workdir):
            os.remove(os.path.join(workdir, name))
        sample = os.path.join(os.path.dirname(__file__), "..", "res", "sample", "mimbly.gif")
        shutil.copy(sample, workdir)
        area = int(os.popen(f"{os.path.join(os.path.dirname(TUMBO), 'tumbo-inspect')} "
                            f"{sample} | awk '/^frame 1 /{{print $8}}'").read() or 0)
        if area:
            times = first_frame(desktop, workdir, 150 * 150 - area)
            print(f"start to first shaped frame (sample): median {statistics.median(times):.0f} ms,"
                  f" worst {max(times):.0f} ms")

        for size, frames in ((150, 12), (1000, 60)):
            for name in os.listdir(workdir):
                os.remove(os.path.join(workdir, name))
            if size == 150:
                shutil.copy(sample, os.path.join(workdir, "a.gif"))
            else:
                write_gif(os.path.join(workdir, "a.gif"), moving_frames(1000, 1000, 60), 10)
            write_gif(os.path.join(workdir, "b.gif"),
                      [figure(size, size, KEY, (200, 40, 40), lambda x, y: y < size // 2)], 10)
            first = None
            process = desktop.spawn([TUMBO], cwd=workdir)
            window = pet(desktop)
            time.sleep(2 if size > 200 else 0.5)
            first = window.shape_area()
            process.terminate()
            process.wait(timeout=10)
            os.remove(os.path.join(workdir, "config.ini"))
            times = switch_time(desktop, workdir, first, size * (size - size // 2), runs=4)
            print(f"double click to next picture ({size}x{size}x{frames} <-> still): "
                  f"median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms")
    finally:
        desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
