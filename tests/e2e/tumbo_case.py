"""Shared set-up of the end-to-end tests: a desktop, a fresh current directory and the program."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from desktop import SCREEN, TUMBO, Desktop, Window, figure, wait_until, write_gif

KEY = (255, 0, 255)
BODY = (40, 160, 60)


class TumboCase(unittest.TestCase):
    with_panel = True
    with_window_manager = True
    screen = SCREEN

    def setUp(self):
        self.desktop = Desktop(with_panel=self.with_panel, screen=self.screen,
                               window_manager=self.with_window_manager)
        self.addCleanup(self.desktop.close)
        self.dir = tempfile.mkdtemp(prefix="tumbo-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tumbo = None

    # Fixtures.

    def gif(self, name, width=200, height=150, frames=2, delay=10, cut=None, colour=BODY):
        cut = cut or (lambda x, y: x < width // 4)
        write_gif(os.path.join(self.dir, name),
                  [figure(width, height, KEY, colour, cut) for _ in range(frames)], delay)

    def write_record(self, x, y, picture):
        with open(os.path.join(self.dir, "config.ini"), "wb") as out:
            out.write(struct.pack("<iii", x, y, picture).replace(b"\n", b"\r\n"))

    def read_record(self):
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            raw = data.read().replace(b"\r\n", b"\n")
        return struct.unpack("<iii", raw[:12])

    # The program.

    def start(self, env=None):
        self.tumbo = self.desktop.spawn([TUMBO], cwd=self.dir, stderr=subprocess.PIPE,
                                        env=env or self.desktop.env)
        self.addCleanup(self.stop_if_running)
        return self.tumbo

    def start_at(self, x, y, width=200, height=150):
        """Starts the program on one picture saved at (x, y) and returns its window there."""
        self.gif("a.gif", width, height)
        self.write_record(x, y, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, x, y, width, height)
        return pet

    def stop_if_running(self):
        if self.tumbo and self.tumbo.poll() is None:
            os.killpg(self.tumbo.pid, signal.SIGKILL)
            self.tumbo.wait()
        if self.tumbo and self.tumbo.stderr:
            self.tumbo.stderr.close()

    def terminate(self):
        self.tumbo.send_signal(signal.SIGTERM)
        return self.tumbo.wait(timeout=10)

    def pet(self, viewable=True):
        """The pet window, once it is on screen (or merely exists, with viewable=False)."""

        def find():
            argv = ["xdotool", "search"]
            if viewable:
                argv.append("--onlyvisible")
            ids = self.desktop.x(*argv, "--name", "^Tumbo$").split()
            return Window(self.desktop, int(ids[0])) if ids else None

        return wait_until(find, what="the pet window")

    # Input, as a person gives it.

    def click(self, x, y, button=1, repeat=1):
        self.desktop.click(x, y, button=button, repeat=repeat)

    def drag(self, start, end, steps=8):
        self.desktop.move_mouse(*start)
        self.desktop.press()
        for i in range(1, steps + 1):
            self.desktop.move_mouse(start[0] + (end[0] - start[0]) * i // steps,
                                    start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.1)
        self.desktop.release()

    def choose(self, item):
        """Picks the item-th entry of the open menu with the keyboard, separators skipped."""
        wait_until(self.desktop.popup_menu, what="the menu")
        for _ in range(item):
            self.desktop.key("Down")
        self.desktop.key("Return")

    def tray_icon(self):
        """The program's icon embedded in the panel's tray."""
        def find():
            for wid in self.desktop.x("xdotool", "search", "--class", "tumbo").split():
                tree = self.desktop.x("xwininfo", "-id", wid, "-tree")
                if "Parent window id" in tree and "(the root window)" not in \
                        tree.split("Parent window id:")[1].splitlines()[0]:
                    g = Window(self.desktop, int(wid)).geometry()
                    if g["viewable"] and g["width"] <= 64 and "Tumbo" not in tree.splitlines()[1]:
                        return Window(self.desktop, int(wid))
            return None
        return wait_until(find, what="the tray icon")

    def tray_icon_centre(self):
        g = self.tray_icon().geometry()
        return g["x"] + g["width"] // 2, g["y"] + g["height"] // 2

    def wait_geometry(self, window, x, y, width=None, height=None):
        def matches():
            g = window.geometry()
            return (g["x"], g["y"]) == (x, y) and width in (None, g["width"]) and \
                height in (None, g["height"]) and g
        try:
            return wait_until(matches, timeout=20, what="the window's geometry")
        except AssertionError:
            self.fail(f"window at {window.geometry()}, expected ({x}, {y}, {width}, {height})")
