"""The Windows program, tumbo.exe, under Wine on the desktop of the Linux program's tests (Xvfb,
openbox, tint2): its outline and frames, a drag, a double click, the menu, the tray icon, the
About box and the end, each read back through X as the Linux program is.

Wine shows a Windows window as an X window of the program's class (tumbo.exe), its window region
as the X shape, a popup menu as an override-redirect window, and a notification icon as an XEmbed
window that Wine's explorer.exe docks into the panel's tray. Where Wine differs from Windows the
helpers below say so."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import test_outline_changes as outline
from desktop import BUILD_DIR, WINE_RUN, Desktop, Window, figure, wait_until, write_gif
from scenarios import PetScenarios
from tumbo_case import BODY, KEY, TumboCase

TUMBO_EXE = os.path.join(BUILD_DIR, "tumbo.exe")
RED = (200, 30, 30)


# A Wine prefix of the end-to-end tests' own, beside the unit tests' one: Wine's desktop process
# (explorer.exe, which also docks the notification icons) takes the X display of the first
# program of its prefix, and a console program started without one, as the unit tests are,
# leaves a desktop without a display driver on which no window can be made.
WINE_PREFIX = os.path.join(BUILD_DIR, "wine-e2e")


def setUpModule():
    if not os.path.exists(TUMBO_EXE):
        raise unittest.SkipTest(f"{TUMBO_EXE} is not built: cmake --build --preset windows")


def use_wine_on(desktop):
    """Every Wine program from now on, the GIF writer's too, runs in the prefix above on this
    desktop's display, under a server of this desktop's own kept alive between programs, so
    that each starts in a tenth of a second."""
    os.environ.update(WINEPREFIX=WINE_PREFIX, DISPLAY=desktop.display, WINEDEBUG="-all",
                      WINEDLLOVERRIDES="mscoree,mshtml=")
    # A server left from an earlier run may keep a desktop process on that run's display.
    stop_wine()
    subprocess.run(["wineserver", "-p60"], check=False, **QUIET)
    if not os.path.exists(os.path.join(WINE_PREFIX, "system.reg")):
        # Made once, in 8 to 15 s; the later runs find it.
        subprocess.run(["wineboot", "-i"], check=True, timeout=120, **QUIET)


def stop_wine():
    subprocess.run(["wineserver", "-k"], check=False, **QUIET)
    subprocess.run(["wineserver", "-w"], check=False, timeout=60, **QUIET)


QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


class WineCase(TumboCase):
    """The Linux cases' desktop and fixtures, with tumbo.exe in place of tumbo.

    One desktop serves every case of a class: Wine's explorer.exe, which holds the prefix's
    desktop and docks the notification icons, stays on the X display it first started on, so
    each case on a display of its own would find the tray of the one before."""

    @classmethod
    def setUpClass(cls):
        cls.shared_desktop = Desktop(with_panel=cls.with_panel, screen=cls.screen)
        # Class cleanups run even when the set-up fails half-way; the server goes first.
        cls.addClassCleanup(cls.shared_desktop.close)
        cls.addClassCleanup(stop_wine)
        use_wine_on(cls.shared_desktop)

    def setUp(self):
        self.desktop = self.shared_desktop
        self.dir = tempfile.mkdtemp(prefix="tumbo-wine-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.tumbo = None

    def start(self, env=None):
        self.tumbo = self.desktop.spawn([WINE_RUN, TUMBO_EXE], cwd=self.dir,
                                        stderr=subprocess.PIPE,
                                        env=dict(env or self.desktop.env,
                                                 **self.wine_variables()))
        self.addCleanup(self.stop_if_running)
        return self.tumbo

    @staticmethod
    def wine_variables():
        return {key: os.environ[key] for key in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")}

    def close(self):
        """Ends the program as a window manager's close button does (WM_DELETE_WINDOW, which
        Wine turns into WM_CLOSE), and returns its exit status. Not SIGTERM: Wine takes a second
        and a half to die of it, skips WM_CLOSE, and may leave a dead icon in the tray."""
        self.desktop.xlib.close_window(self.pet(viewable=False).id)
        return self.tumbo.wait(timeout=10)

    def stop_if_running(self):
        if self.tumbo and self.tumbo.poll() is None:
            try:
                self.close()
            except (AssertionError, subprocess.TimeoutExpired):
                pass
        super().stop_if_running()

    # Input, as a person gives it.

    def click(self, x, y, button=1, repeat=1):
        self.desktop.move_mouse(x, y)
        # Wine takes the pointer's arrival over a window before a press there: a click sent
        # with the move, as xdotool does, may reach the window before it knows the pointer is in.
        time.sleep(0.3)
        self.desktop.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def drag(self, start, end):
        # Under Wine a capture does not grab the X pointer: the program hears of the pointer
        # only while it is over one of its windows, so a hand that moves faster than the window
        # follows would leave it behind. The steps stay within the window, and the hand rests
        # before the press, as for a click.
        self.desktop.move_mouse(*start)
        time.sleep(0.3)
        self.desktop.press()
        steps = max(8, max(abs(end[0] - start[0]), abs(end[1] - start[1])) // 40)
        for i in range(1, steps + 1):
            self.desktop.move_mouse(start[0] + (end[0] - start[0]) * i // steps,
                                    start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.1)
        self.desktop.release()

    # Reading what Wine shows.

    def pet(self, viewable=True):
        return wait_until(lambda: self.find_pet(viewable), what="the pet window")

    def find_pet(self, viewable):
        if self.tumbo.poll() is not None:
            self.fail(f"tumbo.exe ended with status {self.tumbo.returncode}: "
                      f"{self.tumbo.stderr.read().decode(errors='replace')}")
        argv = ["xdotool", "search"] + (["--onlyvisible"] if viewable else [])
        ids = self.desktop.x(*argv, "--name", "^Tumbo$").split()
        return Window(self.desktop, int(ids[0])) if ids else None

    def tray_icon(self, timeout=5):
        """The program's icon in tint2's tray: the X window Wine's explorer.exe docks for it,
        a child of the tray's window inside tint2's, wherever the panel lays it out."""
        def find():
            for panel in self.desktop.x("xdotool", "search", "--class", "^tint2$").split():
                for line in self.desktop.x("xwininfo", "-id", panel, "-tree").splitlines():
                    match = re.match(r'\s*(0x[0-9a-f]+) .*\("explorer\.exe" "explorer\.exe"\)\s+'
                                     r'(\d+)x(\d+)', line)
                    if match:
                        icon = Window(self.desktop, int(match.group(1), 16))
                        if icon.geometry()["viewable"]:
                            return icon
            return None
        return wait_until(find, timeout=timeout, what="the tray icon")

    def click_tray_icon(self):
        icon = self.tray_icon().geometry()
        # A second click within the double-click time would be a double click on the icon.
        time.sleep(0.5)
        self.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)

    def start_with_a_live_tray_icon(self, x, y, attempts=4):
        """Starts the program and returns its pet once a click on its tray icon has hidden it.
        Under Wine about one start in six to eight docks the icon dead: it shows in the tray,
        but no click on it reaches the program, or it never docks. A new start docks it anew."""
        for _ in range(attempts):
            pet = self.start_at(x, y)
            try:
                self.click_tray_icon()
                wait_until(lambda: not pet.geometry()["viewable"], timeout=4,
                           what="the pet to hide at a click on the icon")
                return pet
            except AssertionError:
                self.assertEqual(self.close(), 0)
        self.fail(f"no live tray icon in {attempts} starts")

    def about_box(self):
        ids = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Mimbly1.0$").split()
        return Window(self.desktop, int(ids[0])) if ids else None

    def pet_pixel(self, x, y):
        return self.desktop.xlib.screen_pixel(x, y)


class UnderWine(PetScenarios, WineCase):
    """The scenarios both programs share (scenarios.py), and the outline read back through X."""

    def test_outline_is_the_frame_without_its_key_pixels_and_frames_change_on_screen(self):
        # Two frames of their own colours and outlines, each shown long enough to be read.
        cut_left, cut_top = (lambda x, y: x < 50), (lambda x, y: y < 30)
        write_gif(os.path.join(self.dir, "a.gif"),
                  [figure(200, 150, KEY, BODY, cut_left), figure(200, 150, KEY, RED, cut_top)],
                  40)
        self.write_record(800, 400, 0)
        # The pointer rests away from the pet, which a hover would make Wine repaint.
        self.desktop.move_mouse(1900, 20)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, 800, 400, 200, 150)
        for _ in range(2):
            for area, box, colour in ((150 * 150, (50, 0, 150, 150), BODY),
                                      (200 * 120, (0, 30, 200, 120), RED)):
                wait_until(lambda: pet.shape_area() == area, what="the frame's outline")
                # Not just the area: the outline is exactly the frame's non-key rectangle.
                self.assertEqual(self.bounds(pet), box)
                wait_until(lambda: self.pet_pixel(900, 475) == colour,
                           what=f"the pet's pixels to be {colour}, "
                                f"not {self.pet_pixel(900, 475)}")
        self.assertEqual(self.close(), 0)

    def bounds(self, pet):
        """The bounding box (x, y, width, height) of the pet's X shape."""
        rects = self.desktop.xlib.shape_rectangles(pet.id)
        left = min(x for x, _, _, _ in rects)
        top = min(y for _, y, _, _ in rects)
        right = max(x + w for x, _, w, _ in rects)
        bottom = max(y + h for _, y, _, h in rects)
        return left, top, right - left, bottom - top

    # The driver's actions that differ from WineCase's.

    def start_with_a_hidden_pet(self, x, y):
        return self.start_with_a_live_tray_icon(x, y)

    def about_box_centre(self, about):
        # Centred by its outer rectangle: the window manager's frame, which stands for the box's
        # caption and borders, counts.
        left, right, top, bottom = about.frame_extents()
        g = about.geometry()
        return (g["x"] - left + (left + g["width"] + right) / 2,
                g["y"] - top + (top + g["height"] + bottom) / 2)


if __name__ == "__main__":
    unittest.main()


class OutlineChangesUnderWine(outline.OutlineChanges, WineCase):
    """The Linux program's count of wrong pixels while the outline grows and shrinks every frame,
    for the Windows program: its window region and its paint, on an X desktop without a
    compositing manager."""

    with_panel = False


class FailureUnderWine(WineCase):
    """A start from the Start menu (--mascot-folder) that fails shows a message box: a Windows
    program has no console, and its stderr reaches nobody."""

    with_panel = False

    def test_a_mascot_folder_of_broken_pictures_shows_a_message_box(self):
        folder = os.path.join(WINE_PREFIX, "drive_c", "users", os.environ.get("USER", "root"),
                              "AppData", "Local", "Tumbo")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "mimbly.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        self.tumbo = self.desktop.spawn([WINE_RUN, TUMBO_EXE, "--mascot-folder"], cwd=self.dir,
                                        stderr=subprocess.PIPE,
                                        env=dict(self.desktop.env, **self.wine_variables()))
        self.addCleanup(super().stop_if_running)

        shown = self.desktop.shown_window("^Tumbo .+", timeout=30)
        self.assertIsNone(self.tumbo.poll(), "ended before the user saw why")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(shown))
        self.desktop.key("Return", window=shown)
        self.assertEqual(self.tumbo.wait(timeout=15), 1)


class WindowsTestsOnADesktop(WineCase):
    """The Windows build's own tests whose windows need a desktop with a display, which these
    tests give: the tray icon's tries when the shell refuses it, as at a logon where the taskbar
    is slow, an exception thrown through each window procedure and posted call, and the UI
    thread's rule on the program's own loops (calls from the worker served
    inside a menu, the About box and a message box; the real pet window played through the UI
    thread while it shows, hides, moves and switches)."""

    with_panel = False

    def run_tests(self, name):
        program = os.path.join(BUILD_DIR, name + ".exe")
        # Into a file, not a pipe: Wine's services, which outlive the program by a minute, would
        # hold a pipe open that long.
        log = os.path.join(self.dir, name + ".log")
        with open(log, "w+", encoding="utf-8") as out:
            status = subprocess.run([WINE_RUN, program], stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, timeout=300,
                                    env=dict(self.desktop.env, **self.wine_variables())
                                    ).returncode
            out.seek(0)
            output = out.read()
        self.assertEqual(status, 0, output[-3000:])
        self.assertRegex(output, r"\[  PASSED  \] \d+ tests?")
        self.assertNotIn("[  FAILED  ]", output)

    def test_a_refused_icon_is_tried_again_and_added_once(self):
        self.run_tests("tray_retry_tests")

    def test_the_ui_thread_serves_the_worker_in_every_loop_of_its_own(self):
        self.run_tests("desktop_thread_tests")

    def test_no_exception_leaves_an_entry_point_of_the_system(self):
        self.run_tests("entry_point_tests")


class DisplayChangeUnderWine(WineCase):
    """A display made smaller brings the pet back inside it. Xvfb's screen has one mode, so Wine
    can change the display only in a desktop of its own (explorer /desktop), where the pet runs
    here; a helper changes the resolution as the display settings do."""

    with_panel = False

    def test_a_smaller_display_brings_the_pet_inside_and_a_larger_one_takes_it_home(self):
        self.gif("a.gif", 150, 150)
        self.write_record(1100, 850, 0)
        self.tumbo = self.desktop.spawn(
            [WINE_RUN, "explorer", "/desktop=tumbo-displays,1280x1024", TUMBO_EXE], cwd=self.dir,
            stderr=subprocess.DEVNULL, env=dict(self.desktop.env, **self.wine_variables()))
        self.addCleanup(self.end_the_desktop)
        pet = self.pet_in_desktop()
        wait_until(lambda: self.place_in_desktop(pet) == (1100, 850), what="the saved place")
        self.change_display(800, 600)
        # Pulled back to the new display's bottom right corner, as far as it must and no more.
        wait_until(lambda: self.place_in_desktop(pet) == (800 - 150, 600 - 150), timeout=10,
                   what="the pet to come back inside the smaller display")
        # The display grows back: the pet is home again.
        self.change_display(1280, 1024)
        wait_until(lambda: self.place_in_desktop(pet) == (1100, 850), timeout=10,
                   what="the pet back at the user's place")

    def change_display(self, width, height):
        status = subprocess.run(
            [WINE_RUN, "explorer", "/desktop=tumbo-displays",
             os.path.join(BUILD_DIR, "change_display.exe"), str(width), str(height)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            timeout=60, env=dict(self.desktop.env, **self.wine_variables())).returncode
        self.assertEqual(status, 0)

    def pet_in_desktop(self):
        def find():
            ids = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split()
            return Window(self.desktop, int(ids[0])) if ids else None
        return wait_until(find, timeout=30, what="the pet window in Wine's desktop")

    def place_in_desktop(self, pet):
        ids = self.desktop.x("xdotool", "search", "--name", "^tumbo-displays - Wine desktop$")
        desktop = Window(self.desktop, int(ids.split()[0])).geometry()
        place = pet.geometry()
        return place["x"] - desktop["x"], place["y"] - desktop["y"]

    def end_the_desktop(self):
        # The pet in Wine's desktop is no window the X window manager may close; the desktop
        # and the pet end with the server.
        stop_wine()
        self.tumbo.wait(timeout=30)
        self.tumbo = None
        use_wine_on(self.desktop)


class OnePetAFolderUnderWine(WineCase):
    def test_a_second_start_shows_the_hidden_pet_and_leaves_the_record_to_it(self):
        pet = self.start_with_a_live_tray_icon(500, 300)
        with open(os.path.join(self.dir, "config.ini"), "rb") as record:
            saved = record.read()
        again = self.desktop.spawn([WINE_RUN, TUMBO_EXE], cwd=self.dir,
                                   env=dict(self.desktop.env, **self.wine_variables()))
        self.assertEqual(again.wait(timeout=60), 0)
        wait_until(lambda: pet.geometry()["viewable"], what="the hidden pet to show")
        self.assertEqual(
            self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split(),
            [str(pet.id)])
        with open(os.path.join(self.dir, "config.ini"), "rb") as record:
            self.assertEqual(record.read(), saved)
        self.drag((600, 375), (640, 395))
        self.wait_geometry(pet, 540, 320)
        self.assertEqual(self.close(), 0)
        self.assertEqual(self.read_record(), (540, 320, 0))


class WideArguments(WineCase):
    """Windows programs read their arguments wide, so a name in any script reaches them whole,
    not through the ANSI code page."""

    with_panel = False

    def test_the_inspector_opens_a_picture_with_a_chinese_name(self):
        name = os.path.join(self.dir, "小狗 跳舞.gif")
        write_gif(name, [figure(4, 3, KEY, BODY, lambda x, y: x == 0)])
        log = os.path.join(self.dir, "inspect.log")
        with open(log, "w+", encoding="utf-8") as out:
            status = subprocess.run(
                [WINE_RUN, os.path.join(BUILD_DIR, "tumbo-inspect.exe"), "Z:" + name],
                stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60,
                env=dict(self.desktop.env, **self.wine_variables())).returncode
            out.seek(0)
            output = out.read()
        self.assertEqual(status, 0, output)
        self.assertIn("size 4 3", output)


class OptionsUnderWine(WineCase):
    """tumbo.exe is a program of the Windows subsystem, with no console of its own: its answer to
    an option goes to the console of the command line it was started from, or where that command
    line sent its output, and it reads its arguments wide."""

    with_panel = False

    def run_tumbo(self, *args):
        log = os.path.join(self.dir, "out.log")
        with open(log, "w+b") as out:
            status = subprocess.run([WINE_RUN, TUMBO_EXE, *args], stdout=out, stderr=out,
                                    stdin=subprocess.DEVNULL, timeout=60, cwd=self.dir,
                                    env=dict(self.desktop.env, **self.wine_variables())
                                    ).returncode
            out.seek(0)
            return status, out.read().decode("utf-8", errors="replace")

    def test_an_unknown_option_is_named_whole_whatever_its_script(self):
        status, output = self.run_tumbo("--小狗")
        self.assertEqual(status, 2, output)
        self.assertRegex(output, r"tumbo: (unknown argument '--小狗'|未知的参数“--小狗”)")
        self.assertRegex(output, r"(Usage: tumbo|用法：tumbo)")

    def test_help_and_version_reach_the_console_of_the_command_line(self):
        # A console program in a console of its own (Wine's, on a terminal that `script` gives
        # it) starts tumbo.exe as cmd.exe does on Windows: with no standard handles. Wine, unlike
        # Windows, would otherwise hand the child its parent's console handles.
        launcher = os.path.join(BUILD_DIR, "launch_without_handles.exe")
        for option, expected in (("--version", r"tumbo 1\.0\.0\.1"),
                                 ("--help", r"(Usage: tumbo|用法：tumbo)")):
            with self.subTest(option):
                line = shlex.join([WINE_RUN, launcher, "Z:" + TUMBO_EXE.replace("/", "\\"),
                                   option])
                run = subprocess.run(
                    ["script", "-qec", line, "/dev/null"], capture_output=True,
                    stdin=subprocess.DEVNULL, timeout=120, cwd=self.dir,
                    env=dict(self.desktop.env, **self.wine_variables()))
                self.assertEqual(run.returncode, 0)
                self.assertRegex(self.as_text(run.stdout), expected)

    @staticmethod
    def as_text(terminal):
        """What a terminal shows of Wine's console output: its cursor moves for spaces as
        spaces, its other controls left out."""
        text = terminal.decode("utf-8", errors="replace").replace("\x1b[1C", " ")
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)


class DesignRulesUnderWine(WineCase):
    """The window rules of the design as Wine shows them to X: a topmost tool window (above
    others, no taskbar entry), the timed repaint, and the record saved when the session ends."""

    with_panel = False

    def test_the_pet_is_topmost_and_has_no_taskbar_entry(self):
        self.gif("a.gif")
        pet = self.start_at(600, 300)
        wait_until(lambda: all(atom in pet.net_wm_state() for atom in (
            "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR")),
            what=f"the pet's state, now {pet.net_wm_state()!r}")

    def test_pixels_drawn_over_behind_its_back_come_back_with_the_timed_repaint(self):
        # One frame for ten minutes: only the 360 ms timer repaints what another client drew.
        self.gif("a.gif", 200, 150, frames=1, delay=60000, cut=lambda x, y: x < 20)
        self.write_record(800, 400, 0)
        self.desktop.move_mouse(5, 300)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, 800, 400, 200, 150)
        inside = [(830, 410), (900, 475), (990, 540)]

        def shows_pet():
            return [self.desktop.xlib.screen_pixel(x, y) for x, y in inside] == [BODY] * 3

        wait_until(shows_pet, what="the pet's pixels")
        waits = []
        for _ in range(4):
            self.desktop.xlib.fill_rectangle(pet.id, 0, 0, 200, 150, (0, 0, 0))
            covered = time.monotonic()
            wait_until(shows_pet, timeout=3, interval=0.005, what="the covered pixels")
            waits.append(time.monotonic() - covered)
        # Each cover after the first comes just after a repaint and waits about a period.
        self.assertLess(max(waits), 0.6, waits)
        self.assertGreater(max(waits[1:]), 0.2, waits)

    def test_a_move_the_program_did_not_make_is_undone_once_and_kept_the_second_time(self):
        # A manager's move, as Wine reads one late: the pet goes back where the program put
        # it, where a drag then finds it; a manager that moves it again wins.
        pet = self.start_at(600, 300)
        self.desktop.x("xdotool", "windowmove", str(pet.id), "100", "100")
        time.sleep(1)
        self.wait_geometry(pet, 600, 300)
        self.drag((700, 375), (740, 395))
        self.wait_geometry(pet, 640, 320)
        for _ in range(2):
            self.desktop.x("xdotool", "windowmove", str(pet.id), "100", "100")
            time.sleep(1)
        self.wait_geometry(pet, 100, 100)
        self.assertEqual(self.close(), 0)
        self.assertEqual(self.read_record(), (100, 100, 0))

    def test_the_end_of_the_session_saves_where_the_pet_was_dragged(self):
        self.gif("a.gif")
        pet = self.start_at(600, 300)
        self.drag((700, 375), (740, 395))
        self.wait_geometry(pet, 640, 320)
        # wineboot -e ends the session as a logoff does: WM_QUERYENDSESSION, WM_ENDSESSION.
        subprocess.run(["wineboot", "-e"], env=dict(self.desktop.env, **self.wine_variables()),
                       timeout=60, **QUIET)
        self.assertEqual(self.tumbo.wait(timeout=20), 0)
        self.assertEqual(self.read_record(), (640, 320, 0))
