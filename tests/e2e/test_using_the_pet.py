"""Using the mascot as a person does: drag, double click, menus, tray, About box, exit."""

import os
import re
import shutil
import signal
import stat
import tempfile
import time
import unittest

from desktop import TUMBO, Window, figure, wait_until, write_gif
from scenarios import CONTEXT_CONTACT, CONTEXT_HELP, CONTEXT_TOPMOST, PetScenarios
from tumbo_case import BODY, KEY, TumboCase

TRAY_SHOWHIDE, TRAY_CONTACT, TRAY_HELP, TRAY_EXIT = 1, 2, 3, 4


class UsingThePet(PetScenarios, TumboCase):
    """The scenarios both programs share (scenarios.py), and what only the Linux program has."""

    about_box_size = (281, 152)

    # The driver's actions that differ from TumboCase's.

    def close(self):
        return self.terminate()

    def click_tray_icon(self):
        # A second click within the double-click time would be a double click on the icon.
        time.sleep(0.6)
        self.desktop.click(*self.tray_icon_centre())

    def start_with_a_hidden_pet(self, x, y):
        pet = self.start_at(x, y)
        self.click_tray_icon()
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide at a click")
        return pet

    def about_box(self):
        ids = self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Mimbly1.0$").split()
        return Window(self.desktop, int(ids[0])) if ids else None

    def about_box_centre(self, about):
        # The toolkit centres the box's own window on the pet, without the manager's frame.
        g = about.geometry()
        return g["x"] + g["width"] // 2, g["y"] + g["height"] // 2

    # The Linux program's own.

    def test_always_on_top_toggles_off_and_on_without_moving(self):
        pet = self.start_at(500, 300)
        for expected in (False, True):
            self.desktop.click(600, 375, button=3)
            self.choose(CONTEXT_TOPMOST)
            wait_until(lambda: ("_NET_WM_STATE_ABOVE" in pet.net_wm_state()) == expected,
                       what="the above state")
            self.wait_geometry(pet, 500, 300, 200, 150)

    def test_the_tray_icon_acts_at_the_press_and_its_menu_shows_and_hides(self):
        pet = self.start_at(500, 300)
        icon = self.tray_icon_centre()
        self.desktop.move_mouse(*icon)
        for viewable in (False, True):
            # The pet changes at the press, before the button is released.
            self.desktop.press()
            wait_until(lambda: pet.geometry()["viewable"] == viewable,
                       what="the pet to change at the press")
            self.desktop.release()
            # A second press within the double-click time would be a double click on the icon.
            time.sleep(0.6)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", pet.net_wm_state())

        self.desktop.click(*icon, button=3)
        self.choose(TRAY_SHOWHIDE)
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")
        self.desktop.click(*icon, button=3)
        self.choose(TRAY_SHOWHIDE)
        wait_until(lambda: pet.geometry()["viewable"], what="the pet to show")

    def start_on_written_picture(self, x, y):
        self.write_record(x, y, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, x, y, 200, 150)
        return pet

    def pet_pixels(self, points):
        shot = self.desktop.screenshot(os.path.join(self.dir, "..", "pet-%d.png" % os.getpid()))
        try:
            return [self.desktop.pixel(shot, x, y) for x, y in points]
        finally:
            os.remove(shot)

    def test_every_frame_reaches_the_screen_and_what_a_box_covered_comes_back(self):
        # Two frames of their own colours and outlines: the first shown goes through the UI
        # thread, which shows the window, and the ones after it straight from the worker.
        red, cut_left, cut_top = (200, 30, 30), (lambda x, y: x < 50), (lambda x, y: y < 30)
        write_gif(os.path.join(self.dir, "a.gif"),
                  [figure(200, 150, KEY, BODY, cut_left), figure(200, 150, KEY, red, cut_top)],
                  40)
        pet = self.start_on_written_picture(800, 400)
        seen = set()
        for _ in range(2):
            for area, colour in ((150 * 150, BODY), (200 * 120, red)):
                wait_until(lambda: pet.shape_area() == area, what="the frame's outline")
                wait_until(lambda: colour in self.pet_pixels([(900, 475)]), what="its pixels")
                seen.add(colour)
        self.assertEqual(seen, {BODY, red})

        # One frame that stays for a minute: only a repaint brings back what the box covered.
        self.stop_if_running()
        self.gif("a.gif", 200, 150, frames=1, delay=6000, cut=lambda x, y: x < 20)
        pet = self.start_on_written_picture(800, 400)
        inside = [(830, 410), (900, 475), (990, 540)]
        wait_until(lambda: self.pet_pixels(inside) == [BODY] * 3, what="the pet's pixels")
        self.desktop.click(900, 475, button=3)
        self.choose(CONTEXT_HELP)
        wait_until(self.about_box, what="the About box")
        self.assertNotEqual(self.pet_pixels(inside), [BODY] * 3)
        self.desktop.key("Escape")
        wait_until(lambda: self.about_box() is None, what="the About box to close")
        wait_until(lambda: self.pet_pixels(inside) == [BODY] * 3, what="the covered pixels")

    def test_contact_runs_the_default_handler_with_the_address(self):
        # A folder of its own for each run: a record left by an earlier run would be read as
        # this one's.
        bin_dir = tempfile.mkdtemp(prefix="tumbo-fake-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        record = os.path.join(bin_dir, "opened")
        fake = os.path.join(bin_dir, "xdg-open")
        with open(fake, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{record}'\n")
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.desktop.env["PATH"] = bin_dir + os.pathsep + self.desktop.env["PATH"]
        self.start_at(500, 300)
        self.desktop.click(600, 375, button=3)
        self.choose(CONTEXT_CONTACT)
        wait_until(lambda: os.path.exists(record), what="xdg-open to run")
        with open(record) as opened:
            self.assertRegex(opened.read().strip(), r"^https?://\S+$")

    def test_the_tray_menus_exit_ends_the_program_and_saves_the_record(self):
        pet = self.start_at(500, 300)
        self.drag((600, 375), (650, 385))
        self.wait_geometry(pet, 550, 310)
        self.desktop.click(*self.tray_icon_centre(), button=3)
        self.choose(TRAY_EXIT)
        self.assertEqual(self.tumbo.wait(timeout=10), 0)
        self.assertEqual(self.read_record(), (550, 310, 0))

    def test_sigterm_while_a_menu_or_the_about_box_is_open_ends_cleanly_and_saves(self):
        for what in ("context menu", "About box"):
            with self.subTest(what):
                pet = self.start_at(500, 300)
                self.drag((600, 375), (650, 385))
                self.wait_geometry(pet, 550, 310)
                self.desktop.click(650, 385, button=3)
                if what == "context menu":
                    wait_until(self.desktop.popup_menu, what="the menu")
                else:
                    self.choose(CONTEXT_HELP)
                    wait_until(self.about_box, what="the About box")
                self.assertEqual(self.terminate(), 0)
                self.assertEqual(self.read_record(), (550, 310, 0))


class TrayHosts(TumboCase):
    """Tray hosts other than the panel that runs from the start."""
    with_panel = False

    def test_a_tray_that_appears_after_the_start_gets_the_icon(self):
        pet = self.start_at(500, 300)
        self.desktop.start_panel()
        self.desktop.click(*self.tray_icon_centre())
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")

    def test_a_dbus_host_activates_the_icon_and_asks_for_the_tray_menu(self):
        self.desktop.start_session_bus()
        self.desktop.start_notifier_host()
        pet = self.start_at(500, 300)
        item = wait_until(self.notifier_item, what="the icon's item at the host")
        for viewable in (False, True):
            self.call_item(item, "Activate")
            wait_until(lambda: pet.geometry()["viewable"] == viewable,
                       what="the pet to toggle")
        self.call_item(item, "ContextMenu")
        # The tray menu's first item shows or hides the pet; the context menu's would not.
        self.choose(TRAY_SHOWHIDE)
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")

    def test_the_icon_follows_a_host_that_changes_kind(self):
        # A D-Bus host first, then an XEmbed tray in its place, then the D-Bus host again, as a
        # user who tries another panel does.
        self.desktop.start_session_bus()
        notifier = self.desktop.start_notifier_host()
        pet = self.start_at(500, 300)
        wait_until(self.notifier_item, what="the icon's item at the D-Bus host")
        self.desktop.stop(notifier)
        tray = self.desktop.start_panel()
        self.desktop.click(*self.tray_icon_centre())
        wait_until(lambda: not pet.geometry()["viewable"], what="the pet to hide")
        self.desktop.stop(tray)
        self.desktop.start_notifier_host()
        item = wait_until(self.notifier_item, what="the icon's item at the D-Bus host again")
        self.call_item(item, "Activate")
        wait_until(lambda: pet.geometry()["viewable"], what="the pet to show again")

    def notifier_item(self):
        """The bus name and object path the program registered with the host, if any."""
        match = re.search(r'string "([^"/]+)(/[^"]*)"', self.desktop.registered_notifier_items())
        return match and (match.group(1), match.group(2))

    def call_item(self, item, method):
        self.desktop.x("dbus-send", "--session", "--print-reply", f"--dest={item[0]}", item[1],
                       f"org.kde.StatusNotifierItem.{method}", "int32:20", "int32:20", check=True)


class NobodyWatches(TumboCase):
    """What a pet nobody can see costs: its writes to the X server and its threads' wake-ups."""

    def wakeups(self):
        # Each time one of the program's threads sleeps or is woken.
        total = 0
        for task in os.listdir(f"/proc/{self.tumbo.pid}/task"):
            with open(f"/proc/{self.tumbo.pid}/task/{task}/status") as status:
                total += sum(int(line.split()[1]) for line in status
                             if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        return total

    def writes(self):
        # Every frame, outline and repaint leaves through a write to the X server.
        with open(f"/proc/{self.tumbo.pid}/io") as io:
            return int(next(line for line in io if line.startswith("syscw:")).split()[1])

    def assert_no_frame_for_five_seconds(self, keep_saying=None):
        # Frames of 100 ms: a pet that went on playing unseen would wake fifty times or more.
        def settled():
            # Said again until it is heard: the pet starts listening with its first frame, which
            # may come after the first word. Hearing it wakes the pet, which writes; that is over
            # long before the count below starts.
            if keep_saying:
                keep_saying()
                time.sleep(0.3)
            # What the change itself makes is written first.
            start = self.writes()
            time.sleep(0.5)
            return self.writes() == start

        wait_until(settled, what="the pet to stop writing")
        before, woken = self.writes(), self.wakeups()
        time.sleep(5)
        self.assertEqual(self.writes() - before, 0)
        self.assertLess(self.wakeups() - woken, 10)

    def wait_for_frames(self):
        shown = self.writes()
        wait_until(lambda: self.writes() - shown >= 5, what="the frames to flow again")


class NobodySeesThePet(NobodyWatches):
    """A hidden pet makes and shows no frame, and its repaint rests, until it shows again."""

    click_tray_icon = UsingThePet.click_tray_icon
    start_with_a_hidden_pet = UsingThePet.start_with_a_hidden_pet

    def test_a_hidden_pet_makes_no_frame_for_five_seconds_and_plays_again_when_shown(self):
        pet = self.start_with_a_hidden_pet(500, 300)
        self.assert_no_frame_for_five_seconds()
        self.click_tray_icon()
        wait_until(lambda: pet.geometry()["viewable"], what="the pet to show again")
        self.wait_for_frames()


class NobodySeesTheSession(NobodyWatches):
    """The same while the screen saver runs or the session is locked, as the desktop's locker
    says on the session bus; a signal of the same name from another program is not heard."""

    def test_a_pet_behind_the_screen_saver_makes_no_frame_and_plays_again_after_it(self):
        self.desktop.start_session_bus()
        saver = self.desktop.spawn(["/usr/bin/python3", os.path.join(
            os.path.dirname(__file__), "fake_screen_saver.py")])
        wait_until(lambda: "org.freedesktop.ScreenSaver" in self.desktop.bus_names(),
                   what="the screen saver on the bus")
        self.start_at(500, 300)
        self.assert_no_frame_for_five_seconds(lambda: saver.send_signal(signal.SIGUSR1))
        saver.send_signal(signal.SIGUSR2)
        self.wait_for_frames()
        # Another program's signal of the same name, once the pet is known to hear the saver's:
        # heard, it would stop the frames within milliseconds, leaving a few writes in five
        # seconds where a playing pet makes some fifty.
        self.desktop.x("dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true", check=True)
        before = self.writes()
        time.sleep(5)
        self.assertGreater(self.writes() - before, 20, "a stranger's signal stopped the pet")


class OnePetAFolder(TumboCase):
    """A second start in a folder where a pet runs shows that pet and leaves the record to it."""

    click_tray_icon = UsingThePet.click_tray_icon
    start_with_a_hidden_pet = UsingThePet.start_with_a_hidden_pet

    def pet_windows(self):
        return self.desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split()

    def start_again(self, folder=None):
        again = self.desktop.spawn([TUMBO], cwd=folder or self.dir)
        return again.wait(timeout=20)

    def test_a_second_start_shows_the_hidden_pet_and_leaves_the_record_to_it(self):
        pet = self.start_with_a_hidden_pet(500, 300)
        self.assertEqual(self.pet_windows(), [])
        with open(os.path.join(self.dir, "config.ini"), "rb") as record:
            saved = record.read()
        self.assertEqual(self.start_again(), 0)
        wait_until(lambda: pet.geometry()["viewable"], what="the hidden pet to show")
        self.assertEqual(self.pet_windows(), [str(pet.id)])
        with open(os.path.join(self.dir, "config.ini"), "rb") as record:
            self.assertEqual(record.read(), saved)
        # The first pet's end writes where it was dragged, whatever came between.
        self.drag((600, 375), (700, 425))
        self.wait_geometry(pet, 600, 350)
        self.assertEqual(self.start_again(), 0)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (600, 350, 0))

    def test_a_killed_pet_stops_no_start_and_two_folders_run_side_by_side(self):
        self.start_at(500, 300)
        self.tumbo.kill()
        self.tumbo.wait()
        wait_until(lambda: not self.pet_windows(), what="the killed pet's window to go")
        self.start()
        self.wait_geometry(self.pet(), 500, 300)
        other = tempfile.mkdtemp(prefix="tumbo-e2e-")
        self.addCleanup(shutil.rmtree, other, True)
        write_gif(os.path.join(other, "b.gif"),
                  [figure(100, 100, KEY, BODY, lambda x, y: x < 25) for _ in range(2)], 10)
        beside = self.desktop.spawn([TUMBO], cwd=other)
        wait_until(lambda: len(self.pet_windows()) == 2, what="a pet for each folder")
        self.assertIsNone(beside.poll())
        self.assertIsNone(self.tumbo.poll())


if __name__ == "__main__":
    unittest.main()
