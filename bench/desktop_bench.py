#!/usr/bin/env python3
"""Figures of the running program on a real X server: CPU and memory while playing, the time to
the first shaped frame, and the time from a double click to the next picture on screen.

    python3 bench/desktop_bench.py [BUILD_DIR]
"""

import os
import shutil
import statistics
import subprocess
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


def frame_area(path, k):
    """Pixels inside the window shape of frame k, as tumbo-inspect reports it."""
    out = subprocess.run([os.path.join(os.path.dirname(TUMBO), "tumbo-inspect"), path],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    width, height = (int(v) for v in out[0].split()[1:3])
    frame = next(line for line in out if line.startswith(f"frame {k} "))
    return width * height - int(frame.split()[5])


def first_frame(desktop, workdir, expected_area, runs=5):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        process = desktop.spawn([TUMBO], cwd=workdir)
        window = pet(desktop)
        wait_until(lambda: window.shape_area() == expected_area, timeout=30, interval=0.001,
                   what="the first shaped frame")
        times.append((time.monotonic() - start) * 1000)
        process.terminate()
        process.wait(timeout=10)
        os.remove(os.path.join(workdir, "config.ini"))
    return times


def switch_time(desktop, workdir, target_area, runs=4):
    """From a still first picture to the target's first frame on screen, after a double click."""
    times = []
    for _ in range(runs):
        with open(os.path.join(workdir, "config.ini"), "wb") as record:
            record.write((100).to_bytes(4, "little") + (20).to_bytes(4, "little") + bytes(4))
        process = desktop.spawn([TUMBO], cwd=workdir)
        window = pet(desktop)
        wait_until(lambda: window.shape_area() == 100 * 50, timeout=30, what="the still")
        desktop.move_mouse(100 + 50, 20 + 75)
        time.sleep(0.3)
        desktop.x("xdotool", "click", "--repeat", "2", "--delay", "40", "1")
        clicked = time.monotonic()
        wait_until(lambda: window.shape_area() == target_area, timeout=60, interval=0.001,
                   what="the next picture")
        times.append((time.monotonic() - clicked) * 1000)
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
        times = first_frame(desktop, workdir, frame_area(sample, 1))
        print(f"start to first shaped frame (sample): median {statistics.median(times):.0f} ms, "
              f"worst {max(times):.0f} ms")

        big = os.path.join(workdir, "big.gif.tmp")
        write_gif(big, moving_frames(1000, 1000, 60), 10)
        for label, target in (("sample 150x150x12", sample), ("1000x1000x60", big)):
            for name in os.listdir(workdir):
                if name != "big.gif.tmp":
                    os.remove(os.path.join(workdir, name))
            write_gif(os.path.join(workdir, "a.gif"),
                      [figure(100, 100, KEY, (200, 40, 40), lambda x, y: y < 50)], 10)
            shutil.copy(target, os.path.join(workdir, "b.gif"))
            times = switch_time(desktop, workdir, frame_area(target, 1))
            print(f"double click to the next picture's first frame ({label}): "
                  f"median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms")
    finally:
        desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
