#!/usr/bin/env python3
"""What a pet nobody can see costs, on a real X server with a panel, a tray and a session bus: CPU
and thread wake-ups a minute, read from /proc, of a pet that plays a 200x150 picture of 100 ms
frames, while shown, while the session is locked (the screen saver's ActiveChanged on the bus) and
once a click on its tray icon has hidden it.

    python3 bench/hidden_bench.py [TUMBO] [--seconds S]

A run on the development machine (2 shared cores, Xvfb, openbox, tint2), 30 s each, before and
after a pet nobody sees stopped its worker and its repaint:

    tumbo-before   shown: cpu 0.10 %,  226 wake-ups/min  locked: cpu 0.07 %,  234 wake-ups/min  hidden: cpu 0.13 %,  776 wake-ups/min
    tumbo-after    shown: cpu 0.10 %,  230 wake-ups/min  locked: cpu 0.00 %,    0 wake-ups/min  hidden: cpu 0.00 %,    0 wake-ups/min
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import TUMBO, Desktop, Window, figure, wait_until, write_gif  # noqa: E402

parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("tumbo", nargs="?", default=TUMBO)
parser.add_argument("--seconds", type=float, default=60)
ARGS = parser.parse_args()
TICKS = os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """Context switches of all the process's threads: each is a thread put to sleep or woken."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        with open(status) as lines:
            for line in lines:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def cpu_seconds(pid):
    """utime + stime of the whole process."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(pid, seconds):
    cpu, woken, start = cpu_seconds(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    per_minute = 60 / elapsed
    return ((cpu_seconds(pid) - cpu) / elapsed * 100, (wakeups(pid) - woken) * per_minute)


def tray_icon(desktop):
    """The program's icon embedded in the panel's tray."""
    def find():
        for wid in desktop.x("xdotool", "search", "--class", "tumbo").split():
            tree = desktop.x("xwininfo", "-id", wid, "-tree")
            if "Parent window id" in tree and "(the root window)" not in \
                    tree.split("Parent window id:")[1].splitlines()[0]:
                g = Window(desktop, int(wid)).geometry()
                if g["viewable"] and g["width"] <= 64 and "Tumbo" not in tree.splitlines()[1]:
                    return g
        return None
    return wait_until(find, what="the tray icon")


def main():
    desktop = Desktop(with_panel=True)
    folder = tempfile.mkdtemp(prefix="tumbo-hidden-bench-")
    try:
        write_gif(os.path.join(folder, "pet.gif"),
                  [figure(200, 150, (255, 0, 255), (40, 160, 60), lambda x, y, k=k: x < 50 + k)
                   for k in range(2)], 10)
        desktop.start_session_bus()
        pet = desktop.spawn([ARGS.tumbo], cwd=folder)
        window = wait_until(lambda: desktop.x("xdotool", "search", "--onlyvisible", "--name",
                                              "^Tumbo$").split(), what="the pet")
        time.sleep(3)
        shown = measure(pet.pid, ARGS.seconds)
        # The session locked, as its locker says on the session bus.
        saver = ("dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                 "org.freedesktop.ScreenSaver.ActiveChanged")
        desktop.x(*saver, "boolean:true", check=True)
        time.sleep(3)
        locked = measure(pet.pid, ARGS.seconds)
        desktop.x(*saver, "boolean:false", check=True)
        icon = tray_icon(desktop)
        desktop.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
        wait_until(lambda: not Window(desktop, int(window[0])).geometry()["viewable"],
                   what="the pet to hide")
        time.sleep(3)
        hidden = measure(pet.pid, ARGS.seconds)
        print(f"{os.path.basename(ARGS.tumbo):13}" + "".join(
            f"  {name}: cpu {cpu:4.2f} %, {woken:4.0f} wake-ups/min"
            for name, (cpu, woken) in (("shown", shown), ("locked", locked),
                                       ("hidden", hidden))))
        pet.kill()
        pet.wait()
    finally:
        desktop.close()
        shutil.rmtree(folder, True)


main()
