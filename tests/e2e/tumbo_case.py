"""Shared set-up of the end-to-end tests: a desktop, a fresh current directory and the program."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

from desktop import TUMBO, Desktop, Window, figure, wait_until, write_gif

KEY = (255, 0, 255)
BODY = (40, 160, 60)


class TumboCase(unittest.TestCase):
    with_panel = True

    def setUp(self):
        self.desktop = Desktop(with_panel=self.with_panel)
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

    def start(self):
        self.tumbo = self.desktop.spawn([TUMBO], cwd=self.dir, stderr=subprocess.PIPE)
        self.addCleanup(self.stop_if_running)
        return self.tumbo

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

    def wait_geometry(self, window, x, y, width=None, height=None):
        def matches():
            g = window.geometry()
            return (g["x"], g["y"]) == (x, y) and width in (None, g["width"]) and \
                height in (None, g["height"]) and g
        try:
            return wait_until(matches, timeout=5, what="the window's geometry")
        except AssertionError:
            self.fail(f"window at {window.geometry()}, expected ({x}, {y}, {width}, {height})")
