"""Frames keep their time: every frame of the picture has a colour of its own, and the pet's
centre is read from the screen every few milliseconds while a person opens a menu, hides and
shows the pet from the tray, or switches to a picture too large for the X server to keep, and
while the X server's clock is stepped forward, back, or stopped. No frame may stay on screen
longer than its delay and one period of the 360 ms repaint, and after a switch no pixel of the
old picture may show."""

import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import xlib
from desktop import figure, wait_until, write_gif, write_rows_gif
from scenarios import CONTEXT_TOPMOST
from tumbo_case import KEY, TumboCase

PLACE = (600, 300)
SIDE = 200
CENTRE = (PLACE[0] + SIDE // 2, PLACE[1] + SIDE // 2)
# A right click near the pet's lower right corner opens the menu beside the centre, not over it.
MENU_CLICK = (PLACE[0] + SIDE - 10, PLACE[1] + SIDE - 10)
REPAINT_MS = 360
# The show/hide item of the tray icon's menu, as TumboCase.choose counts them.
TRAY_SHOWHIDE = 1

SMALL_FRAMES = 10
SMALL_DELAY_MS = 50
SMALL_COLOURS = [(200, 10 + 20 * i, 30) for i in range(SMALL_FRAMES)]

# 1100 x 1000 pixels of 4 bytes are more than the X server is given to keep of one frame.
BIG = (1100, 1000)
BIG_FRAMES = 6
BIG_DELAY_MS = 100
BIG_COLOURS = [(30, 10 + 30 * i, 200) for i in range(BIG_FRAMES)]
# Saved at PLACE, the big picture is pulled up to stay on the 1080 rows of the screen.
BIG_PLACE = (PLACE[0], 1080 - BIG[1])


def big_rows(y, frame):
    """Frame i of the big picture cuts a strip of 150 * (i % 3) pixels off its left: its outline
    grows and shrinks, so the server paints what each larger outline uncovers."""
    cut = 150 * (frame % 3)
    return bytes(KEY) * cut + bytes(BIG_COLOURS[frame]) * (BIG[0] - cut)


class Sampler:
    """Reads one pixel of the screen on a thread of its own, on a display connection of its own,
    every few milliseconds, and keeps each reading with its time."""

    def __init__(self, display, point):
        self.display = xlib.Display(display)
        self.point = point
        self.samples = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            self.samples.append((time.monotonic(), self.display.screen_pixel(*self.point)))
            time.sleep(0.003)

    def stop(self):
        self.running = False
        self.thread.join()
        self.display.close()
        return self.samples


def longest_frames(samples, colours, since=0.0):
    """The longest times, in ms, that one frame's colour stayed at the point, longest first, each
    with its frame: from the first reading of a colour to the first reading of another colour of
    the picture. Readings of anything else (the desktop while the pet hides) end a run too, and a
    run still going at the end counts for as long as it was seen."""
    runs = []
    current, began = None, None
    for at, colour in samples:
        if at < since:
            continue
        if colour == current:
            continue
        if current is not None:
            runs.append(((at - began) * 1000, colours.index(current)))
        current, began = (colour, at) if colour in colours else (None, None)
    if current is not None:
        runs.append(((samples[-1][0] - began) * 1000, colours.index(current)))
    return sorted(runs, reverse=True)


class PicturePlay(TumboCase):
    """Starts the pet on a picture of SMALL_FRAMES colours and reads its centre."""

    def start_small(self, extra=()):
        frames = [figure(SIDE, SIDE, KEY, colour, lambda x, y: x < 10 and y < 10)
                  for colour in SMALL_COLOURS]
        write_gif(os.path.join(self.dir, "a.gif"), frames, SMALL_DELAY_MS // 10)
        for name, writer in extra:
            writer(os.path.join(self.dir, name))
        self.write_record(*PLACE, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, *PLACE, SIDE, SIDE)
        self.desktop.move_mouse(5, 5)
        sampler = Sampler(self.desktop.display, CENTRE)
        self.addCleanup(lambda: sampler.running and sampler.stop())
        # Every frame once on screen before anything happens.
        wait_until(lambda: {c for _, c in sampler.samples} >= set(SMALL_COLOURS), timeout=15,
                   what="every frame of the picture")
        return pet, sampler

    def assert_frames_keep_time(self, samples, colours, delay_ms, since=0.0):
        runs = longest_frames(samples, colours, since)
        self.assertGreater(len(runs), 2 * len(colours),
                           f"too few frames were seen; the longest: {runs[:3]}")
        longest, frame = runs[0]
        self.assertLessEqual(longest, delay_ms + REPAINT_MS,
                             f"frame {frame} stayed {longest:.0f} ms; the longest: {runs[:5]}")


class FramesKeepTheirTime(PicturePlay):
    def test_a_menu_and_a_menu_choice_leave_the_frames_on_time(self):
        pet, sampler = self.start_small()
        self.click(*MENU_CLICK, button=3)
        wait_until(self.desktop.popup_menu, what="the menu")
        time.sleep(1)
        self.desktop.key("Escape")
        wait_until(lambda: self.desktop.popup_menu() is None, what="the menu to close")
        self.click(*MENU_CLICK, button=3)
        self.choose(CONTEXT_TOPMOST)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in pet.net_wm_state(),
                   what="the pet to leave the top")
        self.desktop.move_mouse(5, 5)
        time.sleep(2.5)
        self.assert_frames_keep_time(sampler.stop(), SMALL_COLOURS, SMALL_DELAY_MS)

    def test_the_frames_go_on_at_their_time_after_a_tray_hide_and_show(self):
        pet, sampler = self.start_small()
        icon = self.tray_icon_centre()
        # Hidden and shown by a click on the icon, then through the icon's menu.
        by_click = lambda: self.click(*icon)  # noqa: E731
        by_menu = lambda: (self.click(*icon, button=3), self.choose(TRAY_SHOWHIDE))  # noqa: E731
        for hide_and_show in (by_click, by_menu, by_click, by_menu):
            hide_and_show()
            wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")
            # A second click within the double-click time would be a double click on the icon.
            time.sleep(0.6)
            hide_and_show()
            wait_until(lambda: pet.geometry()["viewable"], what="the pet to show")
            shown = time.monotonic()
            self.desktop.move_mouse(5, 5)
            time.sleep(2.5)
            self.assert_frames_keep_time(sampler.samples, SMALL_COLOURS, SMALL_DELAY_MS, shown)
        sampler.stop()

    def test_a_switch_to_a_picture_too_big_to_keep_shows_none_of_the_old_one(self):
        big = ("b.gif", lambda path: write_rows_gif(path, *BIG, BIG_FRAMES, big_rows,
                                                    BIG_DELAY_MS // 10))
        pet, sampler = self.start_small([big])
        self.click(*CENTRE, repeat=2)
        self.desktop.move_mouse(5, 5)
        wait_until(lambda: pet.geometry()["width"] == BIG[0], what="the big picture's window")
        sampler.stop()
        # A point every frame of the big picture covers.
        sampler = Sampler(self.desktop.display, (BIG_PLACE[0] + 600, BIG_PLACE[1] + 500))
        self.addCleanup(lambda: sampler.running and sampler.stop())
        # The strip the outlines take in and give up, grabbed again and again from the switch
        # until the big picture has played a while: none of its pixels may be the small
        # picture's.
        old = {(r << 16) | (g << 8) | b for r, g, b in SMALL_COLOURS}
        strip = (BIG_PLACE[0], BIG_PLACE[1] + 300, 300, 300)
        stale, first_big = [], None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            pixels = self.desktop.xlib.grab(*strip)
            count = sum(1 for value in pixels if value & 0xFFFFFF in old)
            if count:
                stale.append(count)
            if first_big is None:
                first_big = next((at for at, colour in sampler.samples if colour in BIG_COLOURS),
                                 None)
                if first_big is not None:
                    deadline = time.monotonic() + 4
        samples = sampler.stop()
        self.assertIsNotNone(first_big, "the big picture never showed")
        self.assertEqual(stale, [], "grabs that showed pixels of the old picture")
        self.assert_frames_keep_time(samples, BIG_COLOURS, BIG_DELAY_MS, first_big)


class ServerClockSteps(PicturePlay):
    """The X server runs with server_clock_shim.c preloaded, which moves its clock as the test
    writes; the program and the test keep the machine's."""

    def setUp(self):
        work = tempfile.mkdtemp(prefix="tumbo-clock-")
        self.addCleanup(shutil.rmtree, work, True)
        shim = os.path.join(work, "server_clock_shim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                        os.path.join(os.path.dirname(__file__), "server_clock_shim.c"), "-ldl"],
                       check=True)
        self.control = os.path.join(work, "clock")
        with open(self.control, "wb") as control:
            control.write(bytes(16))
        preload = {"LD_PRELOAD": shim, "SERVER_CLOCK_SHIM": self.control}
        os.environ.update(preload)
        try:
            super().setUp()
        finally:
            for name in preload:
                os.environ.pop(name)
        # The program and the tools the test runs keep the machine's clock.
        for name in preload:
            self.desktop.env.pop(name)

    def move_server_clock(self, step_ns, stopped_at_ns=0):
        # Written in place: the server maps the file, and one cut short under it would kill it.
        with open(self.control, "r+b") as control:
            control.write(struct.pack("<qq", step_ns, stopped_at_ns))

    def test_the_frames_keep_their_time_when_the_servers_clock_steps_or_stops(self):
        pet, sampler = self.start_small()
        second = 1_000_000_000
        # Forward 3 s; back 8 s; stopped for 5 s; going again, the stopped time skipped.
        for what, step, stop_for in (("forward 3 s", 3 * second, 0),
                                     ("back 8 s", -5 * second, 0),
                                     ("stopped", -5 * second, 5)):
            with self.subTest(what):
                since = time.monotonic()
                self.move_server_clock(step, time.monotonic_ns() if stop_for else 0)
                time.sleep(stop_for or 3)
                self.move_server_clock(step)
                time.sleep(1)
                self.assert_frames_keep_time(sampler.samples, SMALL_COLOURS, SMALL_DELAY_MS,
                                             since)
        sampler.stop()


if __name__ == "__main__":
    unittest.main()
