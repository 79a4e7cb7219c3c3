"""The mascot as a desktop program: every workspace, the user's language, screens that change,
a primary monitor that is not the leftmost, and the start from its desktop entry into its own
folder."""

import configparser
import json
import os
import shlex
import subprocess
import time
import unittest

import xlib
from desktop import TUMBO, Window, wait_until
from tumbo_case import TumboCase

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ALL_DESKTOPS = 0xFFFFFFFF
DESKTOP_ENTRY = os.path.join(ROOT, "res", "org.example.tumbo.desktop")


def settle_focus():
    """Waits out the toolkit's deferred loss of focus. When the pet's window hides or the screen
    changes, the window manager moves the focus away, and Qt makes the program inactive a moment
    later (a timer of a few hundred milliseconds) unless a window of it gets the focus back; a
    menu opened within that time is closed then, as if the user had clicked elsewhere. A
    person's next click comes later than that."""
    time.sleep(0.6)


class EveryWorkspace(TumboCase):
    def test_the_pet_is_sticky_on_all_desktops_after_every_show(self):
        requests = xlib.Display(self.desktop.display)
        self.addCleanup(requests.close)
        requests.watch_root_messages()
        self.gif("pet.gif")
        self.start()
        pet = self.pet()
        self.assert_on_every_workspace(pet, requests)

        # Hidden with a press on the tray icon, shown anew with the tray menu's show/hide.
        icon = self.tray_icon_centre()
        self.desktop.click(*icon)
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")
        requests.root_messages()
        settle_focus()
        self.desktop.click(*icon, button=3)
        wait_until(self.desktop.popup_menu, what="the tray menu")
        self.desktop.key("Down")
        self.desktop.key("Return")
        wait_until(lambda: pet.geometry()["viewable"], what="the pet to show again")
        self.assert_on_every_workspace(pet, requests)

    def assert_on_every_workspace(self, pet, requests):
        sticky = requests.atom("_NET_WM_STATE_STICKY")
        net_wm_state = requests.atom("_NET_WM_STATE")
        net_wm_desktop = requests.atom("_NET_WM_DESKTOP")
        seen = []

        def asked(kind, check):
            return any(window == pet.id and kind_ == kind and check(data)
                       for window, kind_, data in seen)

        def both_asked():
            seen.extend(requests.root_messages())
            return asked(net_wm_state, lambda d: d[0] == 1 and sticky in d[1:3]) and \
                asked(net_wm_desktop, lambda d: d[0] == ALL_DESKTOPS)

        # openbox has no sticky state of its own: it answers with the all-desktops index, so the
        # request is read from the root window and the result from the window and the screen.
        wait_until(both_asked, what="the sticky and all-desktops requests")
        self.assertIn(f"= {ALL_DESKTOPS}",
                      self.desktop.x("xprop", "-id", str(pet.id), "_NET_WM_DESKTOP"))
        for workspace in ("2", "1", "0"):
            self.desktop.x("xdotool", "set_desktop", workspace)
            wait_until(lambda: self.desktop.x("xprop", "-root", "_NET_CURRENT_DESKTOP")
                       .strip().endswith(workspace), what="the workspace switch")
            self.assertTrue(pet.geometry()["viewable"], f"hidden on workspace {workspace}")


class WindowManagerChanges(TumboCase):
    """A window manager that replaces another, as a user who tries another desktop does, finds
    the pet as the first one had it: shown, on every workspace, above others, without a taskbar
    entry, where it was."""

    with_panel = False

    def test_the_pet_keeps_its_state_through_openbox_xfwm4_and_openbox_again(self):
        self.gif("pet.gif")
        self.write_record(500, 300, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, 500, 300)
        for manager, name in ((["dbus-run-session", "--", "xfwm4", "--replace",
                                "--sm-client-disable", "--compositor=off"], "Xfwm4"),
                              (["openbox", "--replace", "--sm-disable"], "Openbox"),
                              (["dbus-run-session", "--", "xfwm4", "--replace",
                                "--sm-client-disable", "--compositor=off"], "Xfwm4")):
            with self.subTest(manager=name):
                self.desktop.spawn(manager)
                wait_until(lambda: self.desktop.window_manager_name() == name,
                           what=f"{name} to start")
                self.assert_as_the_design_has_it(pet)

    def assert_as_the_design_has_it(self, pet):
        def state_complete():
            state = pet.net_wm_state()
            return all(atom in state for atom in ("_NET_WM_STATE_ABOVE",
                                                  "_NET_WM_STATE_SKIP_TASKBAR",
                                                  "_NET_WM_STATE_SKIP_PAGER")) and \
                f"= {ALL_DESKTOPS}" in self.desktop.x("xprop", "-id", str(pet.id),
                                                      "_NET_WM_DESKTOP")

        wait_until(state_complete, what=f"the pet's state, now {pet.net_wm_state()!r}")
        self.wait_geometry(pet, 500, 300)
        for workspace in ("1", "0"):
            self.desktop.x("xdotool", "set_desktop", workspace)
            wait_until(lambda: self.desktop.x("xprop", "-root", "_NET_CURRENT_DESKTOP")
                       .strip().endswith(workspace), what="the workspace switch")
            wait_until(lambda: pet.geometry()["viewable"], timeout=3,
                       what=f"the pet on workspace {workspace}")


class UserLanguage(TumboCase):
    def test_the_message_for_pictures_that_cannot_be_opened_follows_the_language(self):
        with open(os.path.join(self.dir, "a.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        cases = (
            ({"LANG": "C.UTF-8"}, "tumbo: 无法打开“a.gif”："),
            ({"LANG": "zh_CN.UTF-8"}, "tumbo: 无法打开“a.gif”："),
            ({"LANG": "en_US.UTF-8"}, "tumbo: cannot open 'a.gif': "),
            ({"LANG": "C.UTF-8", "LC_MESSAGES": "en_GB.UTF-8"}, "tumbo: cannot open 'a.gif': "),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "zh_CN"}, "tumbo: 无法打开“a.gif”："),
        )
        for env, start in cases:
            with self.subTest(env=env):
                result = subprocess.run([TUMBO], cwd=self.dir, capture_output=True, timeout=30,
                                        env=dict(self.desktop.env, **env))
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.decode().startswith(start), result.stderr)

    def about_box_text(self, lang):
        """A screenshot of the About box's text area under LANG=lang."""
        self.desktop.env["LANG"] = lang
        self.gif("pet.gif")
        self.write_record(800, 400, 0)
        self.start()
        self.wait_geometry(self.pet(), 800, 400)
        self.desktop.click(900, 475, button=3)
        wait_until(self.desktop.popup_menu, what="the context menu")
        for key in ("Down", "Down", "Down", "Return"):
            self.desktop.key(key)
        about = wait_until(self.about_box, what="the About box")
        g = about.geometry()
        shot = os.path.join(self.dir, f"about-{lang}.png")
        previous = [None]

        def drawn():
            # Two screenshots in a row that agree: the box has finished drawing.
            self.desktop.screenshot(shot)
            with open(shot, "rb") as png:
                data = png.read()
            settled, previous[0] = data == previous[0], data
            return settled

        wait_until(drawn, what="the About box to be drawn")
        self.desktop.key("Escape")
        wait_until(lambda: self.about_box() is None, what="the About box to close")
        self.assertEqual(self.terminate(), 0)
        return shot, g

    def about_box(self):
        ids = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Mimbly1.0$").split()
        return Window(self.desktop, int(ids[0])) if ids else None

    def test_the_about_box_is_english_for_an_english_reader(self):
        english, g = self.about_box_text("en_US.UTF-8")
        chinese, h = self.about_box_text("C.UTF-8")
        self.assertEqual((g["width"], g["height"]), (h["width"], h["height"]))

        def crop(png, x, y, width, height):
            out = png + f".{x}.{y}.png"
            subprocess.run(["/usr/bin/convert", png, "-crop", f"{width}x{height}+{x}+{y}",
                            "+repage", out], check=True)
            return out

        def differing_pixels(a, b):
            result = subprocess.run(["/usr/bin/compare", "-metric", "AE", a, b, "null:"],
                                    capture_output=True, text=True)
            return int(float(result.stderr.split()[0]))

        # The same icon at the same place, and other words in every text line and the button.
        icon = (g["x"] + 21, g["y"] + 21, 32, 32)
        self.assertEqual(differing_pixels(crop(english, *icon), crop(chinese, *icon)), 0)
        for name, (x, y, w, h) in {"name line": (70, 13, 170, 14), "usage": (51, 51, 220, 90),
                                   "button": (217, 120, 53, 21)}.items():
            with self.subTest(name):
                area = (g["x"] + x, g["y"] + y, w, h)
                self.assertGreater(differing_pixels(crop(english, *area), crop(chinese, *area)),
                                   50)


class ScreenChanges(TumboCase):
    def shrink_screen(self, how):
        if how == "resolution":
            if "800x600_e2e" not in self.desktop.x("xrandr"):
                for argv in (("--newmode", "800x600_e2e", "40", "800", "840", "968", "1056",
                              "600", "601", "605", "628"),
                             ("--addmode", "screen", "800x600_e2e")):
                    self.desktop.x("xrandr", *argv, check=True)
            self.desktop.x("xrandr", "--output", "screen", "--mode", "800x600_e2e", check=True)
        else:
            # The one monitor is replaced by a smaller one, as when the big one is unplugged.
            self.desktop.x("xrandr", "--setmonitor", "small", "800/0x600/0+0+0", "screen",
                           check=True)

    def grow_screen(self, how):
        if how == "resolution":
            self.desktop.x("xrandr", "--output", "screen", "--mode", "1920x1080", check=True)
        else:
            # The big monitor is plugged in again.
            self.desktop.x("xrandr", "--delmonitor", "small", check=True)

    def wait_settled(self, pet, place):
        self.wait_geometry(pet, *place, 150, 150)
        settle_focus()
        # The menu opens after the program has taken the screen change in, as the X server
        # delivers events in order: from then on the pet's place is final.
        self.desktop.click(place[0] + 75, place[1] + 75, button=3)
        wait_until(self.desktop.popup_menu, what="the context menu")
        self.desktop.key("Escape")
        self.wait_geometry(pet, *place, 150, 150)

    def test_a_screen_that_shrinks_for_a_while_leaves_the_pet_and_its_record_at_the_user_place(self):
        # A pet outside the smaller screen comes inside, flush with the nearest edge, and goes back
        # to its place when the screen grows back; one inside stays. The record keeps the user's
        # place, also when the program ends while the screen is small.
        cases = (("resolution", (1100, 600), (650, 450)),
                 ("monitor", (1100, 100), (650, 100)),
                 ("resolution", (100, 200), (100, 200)),
                 ("monitor", (500, 300), (500, 300)))
        for how, start, pulled in cases:
            with self.subTest(how=how, start=start):
                self.desktop.close()
                self.desktop = type(self.desktop)()
                self.addCleanup(self.desktop.close)
                self.gif("pet.gif", 150, 150)
                self.write_record(*start, 0)
                self.start()
                pet = self.pet()
                self.wait_geometry(pet, *start, 150, 150)
                self.shrink_screen(how)
                self.wait_settled(pet, pulled)
                self.grow_screen(how)
                self.wait_settled(pet, start)
                self.shrink_screen(how)
                self.wait_settled(pet, pulled)
                self.assertEqual(self.terminate(), 0)
                self.tumbo.stderr.close()
                self.assertEqual(self.read_record(), (*start, 0))


class PrimaryMonitorOnTheRight(TumboCase):
    """One 3840 x 1080 screen shown as two monitors side by side, the right one primary: the
    primary screen starts at x = 1920, not at the desktop's origin."""

    screen = (3840, 1080)
    primary = (1920, 0, 3840, 1080)

    def setUp(self):
        super().setUp()
        # The toolkit reads the monitors when the program starts, one screen for each. The '*'
        # marks the primary monitor, which also takes the server's one output: the toolkit counts
        # the monitor holding the primary output as primary too, and an output no monitor holds
        # would be shown as a third monitor as wide as the desktop.
        self.desktop.x("xrandr", "--setmonitor", "left", "1920/0x1080/0+0+0", "none", check=True)
        self.desktop.x("xrandr", "--setmonitor", "*right", "1920/0x1080/0+1920+0", "screen",
                       check=True)
        monitors = self.desktop.x("xrandr", "--listmonitors")
        self.assertIn("*right 1920/0x1080/0+1920+0", monitors)
        self.assertIn("left 1920/0x1080/0+0+0", monitors)

    def test_the_pet_opens_on_the_primary_monitor_and_drags_stay_on_it(self):
        left, top, right, bottom = self.primary
        middle = top + (bottom - top) // 2
        self.gif("pet.gif", 200, 150)
        self.start()
        pet = self.pet()
        # Against the primary monitor's right edge, at half its height.
        self.wait_geometry(pet, right - 200, middle, 200, 150)

        # To the desktop's left edge, over the other monitor: held at the primary monitor's left
        # edge.
        self.drag((right - 100, middle + 75), (0, middle + 75))
        self.wait_geometry(pet, left, middle, 200, 150)
        # To the desktop's right edge: held at the primary monitor's right edge.
        self.drag((left + 100, middle + 75), (self.screen[0] - 1, middle + 75))
        self.wait_geometry(pet, right - 200, middle, 200, 150)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (right - 200, middle, 0))

    def test_a_position_saved_on_the_other_monitor_is_kept(self):
        self.start_at(300, 200)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (300, 200, 0))


class StartedFromTheMenu(TumboCase):
    def test_the_desktop_entry_plays_the_sample_in_the_mascot_folder_and_keeps_home_clean(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(DESKTOP_ENTRY, encoding="utf-8")
        argv = shlex.split(entry["Desktop Entry"]["Exec"])
        self.assertEqual(argv[0], "tumbo")
        home = self.desktop.home
        self.tumbo = self.desktop.spawn([TUMBO] + argv[1:], cwd=home)
        self.addCleanup(self.stop_if_running)

        pet = self.pet()
        g = pet.geometry()
        wait_until(lambda: 0 < pet.shape_area() < g["width"] * g["height"] * 0.8,
                   what="the sample's shape")
        self.assertEqual(self.terminate(), 0)

        folder = os.path.join(home, ".local", "share", "tumbo")
        self.assertEqual(sorted(os.listdir(folder)), ["config.ini", "mimbly.gif"])
        with open(os.path.join(ROOT, "res", "sample", "mimbly.gif"), "rb") as sample, \
                open(os.path.join(folder, "mimbly.gif"), "rb") as copy:
            self.assertEqual(copy.read(), sample.read())
        self.assertFalse(os.path.exists(os.path.join(home, "config.ini")))
        self.assertEqual([n for n in os.listdir(home) if n.lower().endswith(".gif")], [])


class FailureStartedFromTheMenu(TumboCase):
    """A start from the menu that fails is seen on the desktop, not only on a stderr nobody
    reads; from a terminal it stays one line."""

    with_panel = False

    def broken_mascot_folder(self):
        folder = os.path.join(self.desktop.home, ".local", "share", "tumbo")
        os.makedirs(folder)
        with open(os.path.join(folder, "mimbly.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        return folder

    def test_a_notification_names_each_picture_that_cannot_be_opened(self):
        self.broken_mascot_folder()
        self.desktop.start_session_bus()
        log = os.path.join(self.desktop.home, "notifications.jsonl")
        self.desktop.spawn(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                             "fake_notifier.py"), log])
        wait_until(lambda: "org.freedesktop.Notifications" in self.desktop.bus_names(),
                   what="the notification service")
        self.tumbo = self.desktop.spawn([TUMBO, "--mascot-folder"], cwd=self.desktop.home,
                                        stderr=subprocess.PIPE)
        self.addCleanup(self.stop_if_running)
        self.assertEqual(self.tumbo.wait(timeout=15), 1)
        with open(log, encoding="utf-8") as lines:
            shown = [json.loads(line) for line in lines]
        self.assertEqual(len(shown), 1, shown)
        self.assertEqual(shown[0]["summary"], "Tumbo 无法运行")
        self.assertEqual(shown[0]["body"], "无法打开“mimbly.gif”：不是图片")
        self.assertIn("mimbly.gif", self.tumbo.stderr.read().decode())

    def test_without_a_notification_service_a_dialog_says_it(self):
        self.broken_mascot_folder()
        self.tumbo = self.desktop.spawn([TUMBO, "--mascot-folder"], cwd=self.desktop.home,
                                        stderr=subprocess.PIPE)
        self.addCleanup(self.stop_if_running)

        box = self.desktop.shown_window("^Tumbo 无法运行$")
        self.assertIsNone(self.tumbo.poll(), "ended before the user saw why")
        self.desktop.key("Return", window=box)
        self.assertEqual(self.tumbo.wait(timeout=10), 1)

    def test_from_a_terminal_it_is_one_line_and_nothing_on_the_desktop(self):
        with open(os.path.join(self.dir, "a.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        self.start()
        self.assertEqual(self.tumbo.wait(timeout=15), 1)
        self.assertEqual(self.tumbo.stderr.read().decode(), "tumbo: 无法打开“a.gif”：不是图片\n")


if __name__ == "__main__":
    unittest.main()
