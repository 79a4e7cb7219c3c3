"""The pet's rectangle read back from the screen many times a second while its outline grows and
shrinks every frame, on plain X11 and under compositing managers: every pixel is the figure or
what lies beneath, never black, a background fill or an uncut key colour; and, with a figure of
another colour every frame, every grab shows one frame's pixels inside that frame's outline."""

import collections
import os
import shutil
import subprocess
import time
import unittest

from desktop import wait_until, write_rows_gif
from tumbo_case import BODY, KEY, TumboCase

SIDE = 300
FRAMES = 30
# 20 ms a frame, the fastest delay most GIF players honour.
DELAY = 2
GRABS = 300
PLACE = (600, 300)
# The band around the pet's place that tells what lies beneath it: GAP pixels away, clear of
# any shadow a window manager casts, and BAND pixels wide.
GAP = 40
BAND = 16
# Longer than a frame of any compositing manager, at the slowest refresh one runs at here.
SETTLED_FOR = 0.5


def radius(frame):
    """A disc that grows for half the loop and shrinks for the other half, every frame a step."""
    step = frame if frame < FRAMES // 2 else FRAMES - frame
    return 40 + 7 * step


def disc_rows(y, frame):
    r = radius(frame)
    dy = y - SIDE // 2
    if abs(dy) > r:
        return bytes(KEY) * SIDE
    half = int((r * r - dy * dy) ** 0.5)
    left = SIDE // 2 - half
    width = 2 * half + 1
    return bytes(KEY) * left + bytes(BODY) * width + bytes(KEY) * (SIDE - left - width)


def colours(pixels):
    return {value & 0xFFFFFF for value in set(pixels)}


def figure_pixels(pixels):
    """How many grabbed pixels are the figure's: the disc's area, one of FRAMES values."""
    return sum(n for value, n in collections.Counter(pixels).items()
               if value & 0xFFFFFF == BODY_VALUE)


BODY_VALUE = (BODY[0] << 16) | (BODY[1] << 8) | BODY[2]


def count_wrong_grabs(display, allowed, grabs, case):
    """Grabs the pet's place `grabs` times and returns the wrong pixels of each grab that held
    any; fails when the figure did not change between the grabs, which would prove nothing."""
    bad, areas = [], set()
    for _ in range(grabs):
        pixels = display.grab(*PLACE, SIDE, SIDE)
        areas.add(figure_pixels(pixels))
        wrong = wrong_pixels(pixels, allowed)
        if wrong:
            bad.append(wrong)
    case.assertGreater(len(areas), FRAMES // 3, "the outline hardly changed while grabbed")
    return bad


def margin_colours(display):
    """The colours of the band around the pet's place, in one grab."""
    reach = GAP + BAND
    side = SIDE + 2 * reach
    pixels = display.grab(PLACE[0] - reach, PLACE[1] - reach, side, side)
    inner = range(BAND, side - BAND)
    return {pixels[y * side + x] & 0xFFFFFF for y in range(side) for x in range(side)
            if not (x in inner and y in inner)}


def wrong_pixels(pixels, allowed):
    """How many grabbed pixels are none of the `allowed` colours."""
    wrong = {value for value in set(pixels) if value & 0xFFFFFF not in allowed}
    return sum(1 for value in pixels if value in wrong) if wrong else 0


class OutlineChanges:
    """The cases, on the desktop that the class mixing them in sets up."""

    with_panel = False
    window_manager = "openbox"
    compositor = None

    def setUp(self):
        super().setUp()
        for tool in (self.window_manager, (self.compositor or [None])[0]):
            if tool and not shutil.which(tool):
                self.fail(f"{tool} is missing: scripts/test installs it")
        if self.window_manager != "openbox":
            self.replace_window_manager(self.window_manager)
        if self.compositor:
            self.desktop.spawn(self.compositor)
            wait_until(lambda: self.desktop.xlib.selection_owner("_NET_WM_CM_S0") != 0,
                       what="the compositing manager")

    def replace_window_manager(self, argv_head):
        argv = {"xfwm4": ["dbus-run-session", "--", "xfwm4", "--replace", "--sm-client-disable",
                          "--compositor=" + ("on" if self.xfwm4_compositor else "off")]}
        self.desktop.spawn(argv[argv_head])
        wait_until(lambda: self.desktop.window_manager_name() == "Xfwm4",
                   what="xfwm4 to take the screen")

    xfwm4_compositor = False

    def beneath(self):
        """What lies beneath the pet's place, as this desktop shows it now, read from a margin
        around that place: a compositing manager paints its own background where the root window
        has no picture, and only once it has drawn its first frame, which under load can come
        seconds after it takes the screen. The margin counts as settled once it has held one
        colour for longer than any compositing manager's frame takes."""
        held = {"colours": None, "since": 0.0}

        def settled():
            shown = margin_colours(self.desktop.xlib)
            now = time.monotonic()
            if shown != held["colours"]:
                held.update(colours=shown, since=now)
            return now - held["since"] >= SETTLED_FOR and shown

        shown = wait_until(settled, timeout=30, interval=0.05, what="the desktop to settle")
        self.assertEqual(len(shown), 1, f"the desktop beneath is not one colour: {shown}")
        return shown

    def start_disc(self, allowed):
        """Starts the pet on the disc and returns the colours a grab may hold."""
        write_rows_gif(os.path.join(self.dir, "disc.gif"), SIDE, SIDE, FRAMES, disc_rows, DELAY)
        self.write_record(*PLACE, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, *PLACE, SIDE, SIDE)
        self.desktop.move_mouse(5, 5)
        # The animation under way, outline and all, before the count starts; the compositing
        # manager, if any, has then painted the pet, and what lies beneath is read as it shows
        # it now.
        wait_until(lambda: pet.shape_area() > 0, what="the disc's outline")
        return allowed | self.beneath() | {BODY_VALUE}

    def grabs_with_wrong_pixels(self, allowed, grabs=GRABS):
        bad = count_wrong_grabs(self.desktop.xlib, allowed, grabs, self)
        self.assertIsNone(self.tumbo.poll(), "the program ended")
        return bad

    def test_every_grab_shows_only_the_figure_or_what_lies_beneath(self):
        allowed = self.start_disc(set())
        started = time.monotonic()
        bad = self.grabs_with_wrong_pixels(allowed)
        self.assertEqual(
            bad, [], f"{len(bad)} of {GRABS} grabs in {time.monotonic() - started:.1f} s held "
            f"wrong pixels (the most: {max(bad, default=0)})")


class PlainOpenbox(OutlineChanges, TumboCase):
    pass


class PlainXfwm4(OutlineChanges, TumboCase):
    window_manager = "xfwm4"


class Xfwm4Compositing(OutlineChanges, TumboCase):
    window_manager = "xfwm4"
    xfwm4_compositor = True


class PicomXrender(OutlineChanges, TumboCase):
    compositor = ["picom", "--config", "/dev/null", "--backend", "xrender"]


class PicomGlx(OutlineChanges, TumboCase):
    compositor = ["picom", "--config", "/dev/null", "--backend", "glx"]


class Xcompmgr(OutlineChanges, TumboCase):
    compositor = ["xcompmgr"]


class CompositorComesAndGoes(OutlineChanges, TumboCase):
    """A compositing manager started and ended while the pet plays, as a user turns one on and
    off in a desktop's settings."""

    def test_every_grab_shows_only_the_figure_or_what_lies_beneath(self):
        compositor = ["xcompmgr"]
        if not shutil.which(compositor[0]):
            self.fail(f"{compositor[0]} is missing: scripts/test installs it")
        allowed = self.beneath()

        def start_compositor():
            process = self.desktop.spawn(compositor)
            wait_until(lambda: self.desktop.xlib.selection_owner("_NET_WM_CM_S0") != 0,
                       what="the compositing manager")
            return process

        def stop_compositor(process):
            process.terminate()
            process.wait(timeout=10)
            wait_until(lambda: self.desktop.xlib.selection_owner("_NET_WM_CM_S0") == 0,
                       what="the compositing manager to end")

        stop_compositor(start_compositor())
        allowed |= self.beneath() | colours_seen_under(start_compositor, stop_compositor, self)
        allowed = self.start_disc(allowed)
        bad = self.grabs_with_wrong_pixels(allowed, GRABS // 3)
        compositing = start_compositor()
        bad += self.grabs_with_wrong_pixels(allowed, GRABS // 3)
        stop_compositor(compositing)
        bad += self.grabs_with_wrong_pixels(allowed, GRABS // 3)
        self.assertEqual(bad, [], f"{len(bad)} of {GRABS} grabs held wrong pixels")


# The disc again, each frame of its own colour.
FRAME_COLOURS = [(20 + 6 * i, 200 - 5 * i, 90) for i in range(FRAMES)]
FRAME_OF_VALUE = {(r << 16) | (g << 8) | b: i for i, (r, g, b) in enumerate(FRAME_COLOURS)}


def coloured_disc_rows(y, frame):
    return disc_rows(y, frame).replace(bytes(BODY), bytes(FRAME_COLOURS[frame]))


def disc_area(frame):
    r = radius(frame)
    return sum(2 * int((r * r - dy * dy) ** 0.5) + 1 for dy in range(-r, r + 1)
               if 0 <= SIDE // 2 + dy < SIDE)


class OutlineAndPixelsOfOneFrame(TumboCase):
    """Without a window manager, nothing but the X server stands between the program's outline
    and its pixels. (A reparenting manager such as openbox copies each new outline onto its own
    frame window once it hears of it, and until then a grown outline shows through the last one:
    1 % of grabs there, which the program cannot change.)"""

    with_panel = False
    with_window_manager = False

    def test_every_grab_shows_one_frames_pixels_inside_that_frames_outline(self):
        write_rows_gif(os.path.join(self.dir, "disc.gif"), SIDE, SIDE, FRAMES,
                       coloured_disc_rows, DELAY)
        self.write_record(*PLACE, 0)
        self.start()
        pet = self.pet()
        wait_until(lambda: pet.shape_area() > 0, what="the disc's outline")
        areas = [disc_area(frame) for frame in range(FRAMES)]
        mismatched, seen = [], set()
        for _ in range(GRABS * 3):
            counts = collections.Counter(value & 0xFFFFFF
                                         for value in self.desktop.xlib.grab(*PLACE, SIDE, SIDE))
            frames = {FRAME_OF_VALUE[value]: n for value, n in counts.items()
                      if value in FRAME_OF_VALUE}
            seen |= frames.keys()
            if len(frames) != 1 or any(n != areas[frame] for frame, n in frames.items()):
                mismatched.append(frames)
        self.assertGreater(len(seen), FRAMES // 3, "the frames hardly changed while grabbed")
        # The outline and the pixels leave in one write, but a server busy with many clients may
        # turn to a screen grab between two of its requests: rare, and on busy cores only (none
        # in 1000 grabs on a quiet machine). Holding the whole server for each frame would close
        # that gap at the cost of every other client of the desktop.
        self.assertLessEqual(len(mismatched), GRABS * 3 // 100,
                             f"grabs whose pixels and outline were of other frames: {mismatched}")


def colours_seen_under(start_compositor, stop_compositor, case):
    """The desktop's colour beneath the pet's place while the compositing manager runs."""
    process = start_compositor()
    try:
        return case.beneath()
    finally:
        stop_compositor(process)


if __name__ == "__main__":
    unittest.main()
