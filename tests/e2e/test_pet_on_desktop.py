"""The mascot on a real X11 desktop: placement, shape, window state, tray icon, ending."""

import os
import signal
import unittest

from desktop import ROOT_RGB, SCREEN, Window, wait_until
from tumbo_case import BODY, TumboCase


class PlacementAndShape(TumboCase):
    def test_first_start_sits_on_the_right_edge_at_half_height_cut_to_the_figure(self):
        self.gif("pet.gif", 200, 150, cut=lambda x, y: x < 50 or (y < 30 and x > 150))
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, SCREEN[0] - 200, SCREEN[1] // 2, 200, 150)
        expected_area = 200 * 150 - 50 * 150 - 49 * 30
        wait_until(lambda: pet.shape_area() == expected_area, what="the frame's shape")

        state = pet.net_wm_state()
        for atom in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                     "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(atom, state)

        shot = self.desktop.screenshot(os.path.join(self.dir, "..", "shot-%d.png" % os.getpid()))
        self.addCleanup(os.remove, shot)
        self.assertEqual(self.desktop.pixel(shot, 1720 + 10, 540 + 75), ROOT_RGB)
        self.assertEqual(self.desktop.pixel(shot, 1720 + 100, 540 + 75), BODY)
        self.assertEqual(self.desktop.pixel(shot, 1720 + 180, 540 + 10), ROOT_RGB)

    def test_saved_position_is_used_and_pulled_back_inside_the_screen(self):
        # The record keeps the user's place, where the pet goes again on a screen with room.
        for saved, expected in (((100, 200), (100, 200)), ((1800, 1000), (1720, 930))):
            with self.subTest(saved=saved):
                self.gif("pet.gif")
                self.write_record(saved[0], saved[1], 0)
                self.start()
                self.wait_geometry(self.pet(), *expected, 200, 150)
                self.assertEqual(self.terminate(), 0)
                self.assertEqual(self.read_record(), (saved[0], saved[1], 0))


class Repainting(TumboCase):
    def test_pixels_drawn_over_behind_its_back_come_back_with_the_next_timed_repaint(self):
        # One frame for ten minutes, so the worker draws nothing while the test runs, and drawing
        # into the window from another client tells the program nothing (no Expose event): only
        # the repaint timer can bring the pet's pixels back.
        self.gif("a.gif", 200, 150, frames=1, delay=60000, cut=lambda x, y: x < 20)
        self.write_record(800, 400, 0)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, 800, 400, 200, 150)
        # The pointer away from the pet, whose hover repaints would help it.
        self.desktop.move_mouse(5, 300)
        inside = [(830, 410), (900, 475), (990, 540)]

        def shows_pet():
            return [self.desktop.xlib.screen_pixel(x, y) for x, y in inside] == [BODY] * 3

        wait_until(shows_pet, what="the pet's pixels")

        # Covered again and again, at every moment of the repaint's period. Nothing but the
        # repaint timer can bring the pixels back; how soon is not judged, as a busy machine
        # delays any timer.
        for _ in range(6):
            self.desktop.xlib.fill_rectangle(pet.id, 0, 0, 200, 150, (0, 0, 0))
            wait_until(shows_pet, timeout=5, interval=0.005,
                       what="the covered pixels to come back with a timed repaint")


class Ending(TumboCase):
    def test_sigterm_ends_with_status_zero_and_saves_position_and_slot(self):
        self.gif("a.gif")
        self.gif("b.gif", colour=(200, 30, 30))
        self.write_record(300, 400, 1)
        self.start()
        pet = self.pet()
        self.wait_geometry(pet, 300, 400)
        # Moved after the start, so only a record written at the end holds this position.
        self.drag((400, 475), (450, 495))
        self.wait_geometry(pet, 350, 420)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (350, 420, 1))

    def test_the_x_server_going_away_ends_cleanly_and_saves_the_record(self):
        self.gif("a.gif")
        self.gif("b.gif", colour=(200, 30, 30))
        self.write_record(300, 400, 1)
        self.start()
        self.wait_geometry(self.pet(), 300, 400)
        os.remove(os.path.join(self.dir, "config.ini"))
        self.desktop.xlib.close()
        self.desktop.xlib = None
        os.killpg(self.desktop.processes[0].pid, signal.SIGTERM)
        self.assertEqual(self.tumbo.wait(timeout=20), 0)
        self.assertEqual(self.read_record(), (300, 400, 1))

    def test_without_pictures_a_blank_window_stays_centred_and_saves_where_it_is_dragged(self):
        self.start()
        pet = self.pet()
        workarea = [int(v) for v in self.desktop.x(
            "xprop", "-root", "_NET_WORKAREA").split("=")[1].split(",")[:4]]
        x = workarea[0] + (workarea[2] - 480) // 2
        y = workarea[1] + (workarea[3] - 300) // 2
        self.wait_geometry(pet, x, y, 480, 300)
        self.assertIn("_NET_WM_STATE_ABOVE", pet.net_wm_state())
        shot = self.desktop.screenshot(os.path.join(self.dir, "..", "blank-%d.png" % os.getpid()))
        self.addCleanup(os.remove, shot)
        self.assertEqual(self.desktop.pixel(shot, x + 240, y + 150), (254, 254, 254))
        # The box is what the user sees: where it is dragged is saved, with picture 0.
        self.drag((x + 240, y + 150), (x + 140, y + 100))
        self.wait_geometry(pet, x - 100, y - 50)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record(), (x - 100, y - 50, 0))

    def test_a_broken_picture_gives_way_and_only_all_broken_ends_with_status_one(self):
        with open(os.path.join(self.dir, "a.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        self.gif("b.gif", 120, 90)
        self.start()
        self.wait_geometry(self.pet(), SCREEN[0] - 120, SCREEN[1] // 2, 120, 90)
        self.assertEqual(self.terminate(), 0)
        self.assertEqual(self.read_record()[2], 1)

        os.remove(os.path.join(self.dir, "b.gif"))
        os.mkdir(os.path.join(self.dir, "b.gif"))
        saved = self.read_record()
        self.start()
        self.assertEqual(self.tumbo.wait(timeout=15), 1)
        # One line for each picture of the folder, in its order, each with its own reason.
        lines = self.tumbo.stderr.read().decode().strip().splitlines()
        self.assertEqual(lines, ["tumbo: 无法打开“a.gif”：不是图片",
                                 "tumbo: 无法打开“b.gif”：无法读取"], lines)
        self.assertEqual(self.read_record(), saved)


class TrayIcon(TumboCase):
    def test_icon_is_embedded_in_the_panel_with_a_three_line_tip(self):
        self.gif("pet.gif")
        self.start()
        self.pet()
        icon = self.tray_icon()
        g = icon.geometry()
        self.assertTrue(g["viewable"])
        self.assertLess(g["width"], 64)
        self.desktop.move_mouse(g["x"] + g["width"] // 2, g["y"] + g["height"] // 2)
        tip = wait_until(self.tooltip, timeout=8, what="the tray tooltip")
        self.assertGreater(tip.geometry()["height"], 3 * 12)

    def tooltip(self):
        for wid in self.desktop.x("xdotool", "search", "--onlyvisible", "--class", "tumbo").split():
            if "QTipLabel" in self.desktop.x("xprop", "-id", wid, "WM_CLASS", "WM_NAME") or \
                    "TOOLTIP" in self.desktop.x("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"):
                return Window(self.desktop, int(wid))
        return None


if __name__ == "__main__":
    unittest.main()
