"""Soak figures on a real X server: resident memory at the start and the end of a long play and of
many picture switches. Memory must not grow once the program has warmed up.

    python3 bench/soak_bench.py [--minutes 10] [--switches 1000]
"""

import argparse
import os
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))

from desktop import (TUMBO, Desktop, figure, memory_mb, stripes, wait_until,  # noqa: E402
                     write_gif, write_rows_gif)
from tumbo_case import KEY  # noqa: E402


def pet(desktop):
    def find():
        ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split()
        return ids[0] if ids else None
    return wait_until(find, timeout=30, what="the pet")


def long_play(desktop, workdir, minutes):
    write_rows_gif(os.path.join(workdir, "big.gif"), 1000, 1000, 60,
                   stripes(1000, KEY, (40, 160, 60)), delay=2)
    process = desktop.spawn([TUMBO], cwd=workdir)
    pet(desktop)
    time.sleep(10)
    start = memory_mb(process.pid)
    samples = [start]
    end_at = time.monotonic() + minutes * 60
    while time.monotonic() < end_at:
        time.sleep(min(30, max(0.0, end_at - time.monotonic())))
        samples.append(memory_mb(process.pid))
    process.terminate()
    process.wait(timeout=10)
    print(f"play 1000x1000x60 at 50 fps for {minutes} min: resident {start:.1f} MB after "
          f"warm-up, {samples[-1]:.1f} MB at the end (min {min(samples):.1f}, "
          f"max {max(samples):.1f}), growth {samples[-1] - start:+.1f} MB")


def switches(desktop, workdir, count):
    for name, colour, cut in (("a.gif", (200, 40, 40), lambda x, y: y < 50),
                              ("b.gif", (40, 160, 60), lambda x, y: x < 50),
                              ("c.gif", (40, 40, 200), lambda x, y: (x + y) % 20 < 5)):
        write_gif(os.path.join(workdir, name), [figure(100, 100, KEY, colour, cut)] * 3, 2)
    process = desktop.spawn([TUMBO], cwd=workdir)
    window = pet(desktop)
    geometry = desktop.x("xwininfo", "-id", window)
    x = int(geometry.split("Absolute upper-left X:")[1].split()[0]) + 75
    y = int(geometry.split("Absolute upper-left Y:")[1].split()[0]) + 75
    desktop.move_mouse(x, y)
    readings = {}
    for i in range(count):
        # Spaced past the double-click time, so each pair is one double click.
        desktop.x("xdotool", "click", "--repeat", "2", "--delay", "40", "1")
        time.sleep(0.45)
        if i + 1 in (50, count):
            readings[i + 1] = memory_mb(process.pid)
    process.terminate()
    process.wait(timeout=10)
    with open(os.path.join(workdir, "config.ini"), "rb") as record:
        slot = struct.unpack("<iii", record.read().replace(b"\r\n", b"\n")[:12])[2]
    if slot != count % 3:
        print(f"warning: the saved picture is {slot}, not {count % 3}: some clicks were missed")
    warm, end = readings[50], readings[count]
    print(f"{count} double-click switches among three pictures: resident {warm:.1f} MB after 50, "
          f"{end:.1f} MB after {count}, growth {end - warm:+.1f} MB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--switches", type=int, default=1000)
    args = parser.parse_args()
    desktop = Desktop()
    workdir = tempfile.mkdtemp(prefix="tumbo-soak-")
    try:
        long_play(desktop, workdir, args.minutes)
        for name in os.listdir(workdir):
            os.remove(os.path.join(workdir, name))
        switches(desktop, workdir, args.switches)
    finally:
        desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
