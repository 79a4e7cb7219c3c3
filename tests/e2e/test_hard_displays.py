"""The pet on displays that are not the plain one: a frame connection that dies under it, a
server without the SHAPE extension, a display of too few colours, and a scaled screen."""

import os
import re
import subprocess
import time
import unittest

from desktop import TUMBO, Desktop, wait_until
from tumbo_case import KEY, TumboCase, figure, write_gif
from xproxy import HidingProxy

RED = (200, 40, 40)
BLUE = (40, 40, 200)
BACKGROUND = (254, 254, 254)


def disc(x, y):
    return (x - 100) ** 2 + (y - 100) ** 2 > 80 ** 2


def square(x, y):
    return not (50 <= x < 150 and 50 <= y < 150)


class TwoFrames(TumboCase):
    """A red disc and a blue square, 100 ms each, saved at (300, 300)."""

    def start_two_frames(self, env=None):
        write_gif(os.path.join(self.dir, "a.gif"),
                  [figure(200, 200, KEY, RED, disc), figure(200, 200, KEY, BLUE, square)], 10)
        self.write_record(300, 300, 0)
        self.start(env)
        pet = self.pet()
        self.wait_geometry(pet, 300, 300, 200, 200)
        return pet

    def colours_at(self, x, y, seconds=1.5):
        """The colours one pixel of the screen takes over some frames, read every 10 ms."""
        seen = set()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            seen.add(self.desktop.xlib.screen_pixel(x, y))
            time.sleep(0.01)
        return seen

    def stderr_lines(self):
        return self.tumbo.stderr.read().decode().strip().splitlines()


def x_clients(desktop):
    """The X server's clients, read with xrestop: (resource base, pid or None, windows, GCs,
    pixmaps) each."""
    clients = []
    for block in re.split(r"\n(?=\d+ - )", desktop.x("xrestop", "-b", "-m", "1")):
        base = re.search(r"res_base\s*:\s*(0x[0-9a-f]+|0)", block)
        if not base:
            continue
        pid = re.search(r"PID:\s*(\d+)", block)
        count = lambda name: int(re.search(name + r"\s*:\s*(\d+)", block).group(1))  # noqa: E731
        clients.append((int(base.group(1), 16), int(pid.group(1)) if pid else None,
                        count("windows"), count("GCs"), count("pixmaps")))
    return clients


class LostFrameConnection(TwoFrames):
    def test_frames_keep_changing_after_the_frame_connection_is_killed(self):
        pet = self.start_two_frames()
        self.assertEqual(self.colours_at(400, 400), {RED, BLUE})
        # The program's second connection holds graphics contexts and the kept frames (with
        # their outlines) but no window, as no other client here does; killing its first
        # resource, a graphics context, closes it as xkill does.
        ours = [base for base, pid, windows, gcs, pixmaps in x_clients(self.desktop)
                if pid != self.tumbo.pid and windows == 0 and gcs >= 1 and pixmaps >= 2]
        self.assertEqual(len(ours), 1, x_clients(self.desktop))
        self.desktop.x("xkill", "-id", hex(ours[0] + 1), check=True)
        # The next frame finds the connection gone and goes the toolkit's way: the frames keep
        # changing from the moment of the kill.
        self.assertEqual(self.colours_at(400, 400), {RED, BLUE}, self.stderr_lines()
                         if self.tumbo.poll() is not None else "still running")
        # The outline still follows the frames: the disc's corner and the square's are cut.
        self.assertEqual(self.colours_at(305, 305, seconds=0.5), {(0x33, 0x66, 0x99)})
        self.assertIn(pet.shape_area(), (
            sum(1 for y in range(200) for x in range(200) if not disc(x, y)),
            sum(1 for y in range(200) for x in range(200) if not square(x, y))))
        self.assertEqual(self.terminate(), 0)
        lines = self.stderr_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("X connection", lines[0])


class NoShapeExtension(TwoFrames):
    def test_the_pet_plays_as_a_rectangle_of_the_background_colour(self):
        # Xvfb keeps SHAPE whatever it is told; the program reaches it through a proxy that
        # hides it.
        proxy = HidingProxy(self.desktop.display, "SHAPE")
        self.addCleanup(proxy.close)
        self.start_two_frames(dict(self.desktop.env, DISPLAY=proxy.display))
        self.assertEqual(self.colours_at(400, 400), {RED, BLUE})
        # The key colour never shows: what the outline would cut is the background.
        self.assertEqual(self.colours_at(305, 305, seconds=0.5), {BACKGROUND})
        self.assertEqual(self.terminate(), 0)
        lines = self.stderr_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("SHAPE", lines[0])
        self.assertEqual(self.read_record(), (300, 300, 0))


class ScaledScreen(TwoFrames):
    def test_at_twice_the_scale_the_outline_and_the_pixels_cover_the_whole_window(self):
        write_gif(os.path.join(self.dir, "a.gif"),
                  [figure(200, 200, KEY, RED, disc), figure(200, 200, KEY, BLUE, square)], 10)
        # 300, 200 in the program's own units is 600, 400 on the screen.
        self.write_record(300, 200, 0)
        self.start(dict(self.desktop.env, QT_SCALE_FACTOR="2"))
        pet = self.pet()
        self.wait_geometry(pet, 600, 400, 400, 400)
        # Each pixel of the picture is a block of 2 x 2: the disc's outline is four times its
        # area, and the figure's middle and far corner, outside the window's first quarter,
        # show it.
        disc_area = sum(1 for y in range(200) for x in range(200) if not disc(x, y))
        square_area = 100 * 100
        wait_until(lambda: pet.shape_area() in (4 * disc_area, 4 * square_area),
                   what="an outline at twice the scale")
        for x, y in ((800, 600), (860, 660), (700, 500)):
            self.assertEqual(self.colours_at(x, y), {RED, BLUE}, (x, y))
        # A corner is cut out at the device scale too.
        self.assertEqual(self.colours_at(610, 410, seconds=0.5), {(0x33, 0x66, 0x99)})
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (300, 200, 0))


class TooFewColours(unittest.TestCase):
    def test_an_eight_bit_display_is_one_line_and_the_no_display_status(self):
        desktop = Desktop(depth=8, window_manager=False)
        self.addCleanup(desktop.close)
        result = subprocess.run([TUMBO], cwd=desktop.home, env=dict(desktop.env, LANG="en_GB.UTF-8"),
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 3, result.stderr)
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith(f"tumbo: cannot draw on the X display "
                                            f"'{desktop.display}'"), lines[0])
        self.assertNotIn("config.ini", os.listdir(desktop.home))


if __name__ == "__main__":
    unittest.main()
