"""The mascot under Wayland compositors, through XWayland, read back as pixels on screen: what is
cut out around the figure shows the desktop beneath, the figure animates, and the record kept at
the end holds where the window is. One class a compositor, one compositor a session."""

import operator
import os
import shutil
import signal
import struct
import time
import unittest
from collections import Counter

import wayland
from desktop import TUMBO, figure, wait_until, write_gif
from tumbo_case import KEY

SIZE = 200
RED = (220, 30, 30)
BLUE = (30, 30, 230)


class Frame:
    """One frame of the test picture: a figure of one colour, and where it lies in the frame."""

    def __init__(self, name, colour, inside, box):
        self.name, self.colour, self.inside, self.box = name, colour, inside, box
        # The figure's runs of pixels, row by row: (y, first x, x after the last).
        self.runs = []
        for y in range(SIZE):
            xs = [x for x in range(SIZE) if inside(x, y)]
            if xs:
                self.runs.append((y, xs[0], xs[-1] + 1))


# A red disc, then a blue square that lies inside the disc: while the square plays, the ring
# between the two outlines is cut out, and a compositor that shows the window's whole buffer
# shows the disc's red there.
FRAMES = (
    Frame("the red disc", RED, lambda x, y: (x - 99.5) ** 2 + (y - 99.5) ** 2 <= 80 ** 2,
          (20, 20, 180, 180)),
    Frame("the blue square", BLUE, lambda x, y: 60 <= x < 140 and 60 <= y < 140,
          (60, 60, 140, 140)),
)
DELAY = 50  # hundredths of a second: long enough for several screenshots of each frame
ROUND = len(FRAMES) * DELAY / 100
SAVED_AT = (100, 80)
# Where failing screenshots are kept, when set: a crop around the window for each.
SHOTS_DIR = os.environ.get("TUMBO_E2E_SHOTS")


class Beneath:
    """What lies beneath the windows, and what counts as showing it: the desktop's pixel, or
    that pixel darkened by a shadow the compositor casts (mutter casts one along a window's
    outline, and repaints its desktop a level off now and then): each channel between half the
    desktop's and the desktop's, give or take a little. Black and the figures' colours are not."""

    def __init__(self, image):
        self.image = image
        self.low = image.rgb.translate(bytes(max(value // 2 - 3, 0) for value in range(256)))
        self.high = image.rgb.translate(bytes(min(value + 3, 255) for value in range(256)))

    def shown(self, seen, y, left, right):
        """Whether the bytes `seen` show the desktop from (left, y) to (right, y)."""
        start, end = (y * self.image.width + left) * 3, (y * self.image.width + right) * 3
        return all(map(operator.le, self.low[start:end], seen)) and \
            all(map(operator.le, seen, self.high[start:end]))


class Shot:
    def __init__(self, image, origin, frame):
        self.image, self.origin, self.frame = image, origin, frame


class SessionCases:
    """The cases, run under the compositor of the class that mixes them in."""

    compositor = None

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("a private Wayland session needs root")
        if not shutil.which(self.compositor.binary):
            self.fail(f"{self.compositor.binary} is missing: scripts/test installs it")
        self.session = wayland.Session(self.compositor())
        self.addCleanup(self.session.close)
        self.folder = self.session.make_dir("/tmp/work")
        gif = os.path.join(self.session.outside(self.folder), "pet.gif")
        write_gif(gif, [figure(SIZE, SIZE, KEY, frame.colour,
                               lambda x, y, inside=frame.inside: not inside(x, y))
                        for frame in FRAMES], DELAY)
        self.session.give(os.path.join(self.folder, "pet.gif"))
        self.write_record(*SAVED_AT, 0)
        self.tumbo = self.session.start_program(TUMBO, self.folder)

    def write_record(self, x, y, picture):
        path = os.path.join(self.session.outside(self.folder), "config.ini")
        with open(path, "wb") as out:
            out.write(struct.pack("<iii", x, y, picture).replace(b"\n", b"\r\n"))
        self.session.give(os.path.join(self.folder, "config.ini"))

    def read_record(self):
        path = os.path.join(self.session.outside(self.folder), "config.ini")
        with open(path, "rb") as data:
            return struct.unpack("<iii", data.read().replace(b"\r\n", b"\n")[:12])

    # Reading the screen.

    @staticmethod
    def locate(image):
        """The window's origin on screen, found from a figure whose outline is whole: the
        square's first (the disc's box may take in pixels left from elsewhere), then the
        disc's."""
        for frame in reversed(FRAMES):
            box = image.find(frame.colour)
            if box and (box[2] - box[0], box[3] - box[1]) == (
                    frame.box[2] - frame.box[0], frame.box[3] - frame.box[1]):
                return box[0] - frame.box[0], box[1] - frame.box[1]
        return None

    @staticmethod
    def frame_at(image, origin):
        """The frame a window at `origin` shows, by the colour at its centre, which both
        figures cover; None for none."""
        x, y = origin[0] + SIZE // 2, origin[1] + SIZE // 2
        if not (0 <= x < image.width and 0 <= y < image.height):
            return None
        return next((f for f in FRAMES if f.colour == image.pixel(x, y)), None)

    @staticmethod
    def missing(image, origin, frame):
        """How many pixels of the frame's figure, for a window at `origin`, are not its
        colour."""
        ox, oy = origin
        return sum(1 for y, first, end in frame.runs for x in range(first, end)
                   if not (0 <= ox + x < image.width and 0 <= oy + y < image.height) or
                   image.pixel(ox + x, oy + y) != frame.colour)

    def shoot(self):
        """A screenshot, the window's origin on it and the frame it shows; None for either not
        found."""
        image = self.session.screenshot()
        origin = self.locate(image)
        return Shot(image, origin, self.frame_at(image, origin) if origin else None)

    def watch(self, each=2, timeout=12):
        """Screenshots over two rounds of the animation at least, and until every frame was
        seen `each` times (or the time is out): a compositor that keeps pixels of an earlier
        frame shows them only once that frame has played."""
        wait_until(lambda: self.shoot().frame, timeout=20, what="the mascot on screen")
        shots = []
        started = time.monotonic()
        while time.monotonic() < started + timeout:
            shots.append(self.shoot())
            seen = Counter(shot.frame for shot in shots)
            if time.monotonic() > started + 2 * ROUND and \
                    all(seen[frame] >= each for frame in FRAMES):
                break
            time.sleep(0.1)
        return shots

    def come_to_rest(self):
        """The window's position in XWayland, once two readings in a row agree."""
        last = []

        def agreed():
            now = self.session.x_position("Tumbo")
            same = last == [now] and now is not None
            last[:] = [now]
            return now if same else None

        return wait_until(agreed, timeout=10, interval=0.2, what="the window to come to rest")

    def keep(self, image, origin, what):
        """Saves a crop of a failing screenshot around a window's place, when asked to."""
        if not SHOTS_DIR or not origin:
            return None
        os.makedirs(SHOTS_DIR, exist_ok=True)
        x, y = origin
        path = os.path.join(SHOTS_DIR, f"{self.compositor.name}-{what}.png")
        image.save_png(path, (x - 20, y - 20, x + SIZE + 20, y + SIZE + 20))
        return path

    # The cases.

    def not_beneath(self, shot, beneath):
        """The pixels of a shot, besides its frame's figure, that do not show the desktop
        beneath, counted by place (in the window's box or outside it) and colour."""
        ox, oy = shot.origin
        wrong = Counter()

        def compare(y, left, right, place, skip=lambda x: False):
            if left >= right or beneath.shown(shot.image.row(y, left, right), y, left, right):
                return
            row = shot.image.row(y, left, right)
            for x in range(left, right):
                seen = row[(x - left) * 3:(x - left) * 3 + 3]
                if not skip(x) and not beneath.shown(seen, y, x, x + 1):
                    wrong[(place, tuple(seen))] += 1

        for y in range(shot.image.height):
            if not oy <= y < oy + SIZE:
                compare(y, 0, shot.image.width, "outside the window's box")
                continue
            left, right = max(ox, 0), min(ox + SIZE, shot.image.width)
            compare(y, 0, left, "outside the window's box")
            compare(y, right, shot.image.width, "outside the window's box")
            compare(y, left, right, "in the window's box",
                    lambda x, fy=y - oy: shot.frame.inside(x - ox, fy))
        return wrong

    def test_pixels_cut_out_around_the_figure_show_the_desktop_beneath(self):
        beneath = Beneath(self.session.beneath)
        problems = []
        for index, shot in enumerate(self.watch()):
            if shot.frame is None:
                problems.append(f"shot {index}: no frame at the window's centre")
                continue
            wrong = self.not_beneath(shot, beneath)
            if wrong:
                kept = self.keep(shot.image, shot.origin, f"cut-out-{index}")
                problems.append(
                    f"shot {index}, {shot.frame.name} at {shot.origin}: " +
                    ", ".join(f"{count} px {place} are {colour}"
                              for (place, colour), count in wrong.most_common(4)) +
                    (f" (kept in {kept})" if kept else ""))
        if problems:
            self.fail(f"under {self.compositor.name}, pixels cut out around the figure are not "
                      f"the desktop beneath ({self.session.beneath.pixel(0, 0)} at its corner):\n"
                      + "\n".join(problems))

    def test_the_figure_animates_in_its_own_place(self):
        shots = self.watch()
        seen = Counter(shot.frame.name if shot.frame else None for shot in shots)
        self.assertEqual(set(seen), {frame.name for frame in FRAMES},
                         f"frames seen in {len(shots)} screenshots: {dict(seen)}")
        origins = {shot.origin for shot in shots}
        self.assertEqual(len(origins), 1, f"the window moved between screenshots: {origins}")
        for index, shot in enumerate(shots):
            missing = self.missing(shot.image, shot.origin, shot.frame)
            if missing:
                self.keep(shot.image, shot.origin, f"figure-{index}")
            self.assertEqual(missing, 0, f"shot {index}: {missing} px of {shot.frame.name} "
                                         f"at {shot.origin} are not {shot.frame.colour}")

    def test_sigterm_after_a_drag_saves_where_the_window_is(self):
        start = wait_until(lambda: self.shoot().origin, timeout=20, what="the mascot on screen")
        if self.compositor.takes_test_input:
            # The program asks to move its window; the compositor may or may not let it.
            centre = (start[0] + SIZE // 2, start[1] + SIZE // 2)
            self.session.drag(centre, (centre[0] + 60, centre[1] + 40))
        x_position = self.come_to_rest()
        image = self.session.screenshot()
        self.tumbo.send_signal(signal.SIGTERM)
        self.assertEqual(self.tumbo.wait(timeout=10), 0)
        record = self.read_record()
        self.assertEqual(record, (*x_position, 0),
                         f"record {record}; XWayland has the window at {x_position}, "
                         f"the screen at {self.locate(image)}")
        if self.compositor.x_positions_on_screen:
            frame = self.frame_at(image, record[:2])
            if frame is None or self.missing(image, record[:2], frame):
                kept = self.keep(image, record[:2], "record")
                self.fail(f"record {record}: the screen shows no whole figure there, the "
                          f"window is at {self.locate(image)}" +
                          (f" (kept in {kept})" if kept else ""))


class Sway(SessionCases, unittest.TestCase):
    compositor = wayland.Sway


class Weston(SessionCases, unittest.TestCase):
    compositor = wayland.Weston


class KWin(SessionCases, unittest.TestCase):
    compositor = wayland.KWin


class Mutter(SessionCases, unittest.TestCase):
    compositor = wayland.Mutter


if __name__ == "__main__":
    unittest.main()
