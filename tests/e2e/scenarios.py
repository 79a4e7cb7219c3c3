"""What a person does with the pet, written once and run on both programs: the Linux program
(test_using_the_pet.UsingThePet) and tumbo.exe under Wine (test_under_wine.UnderWine).

A scenario speaks only through the driver actions each program's case gives:
    start(), start_at(x, y), pet(), wait_geometry(...), gif(...), write_record(...),
    read_record(), click(x, y, button, repeat), drag(start, end), choose(item),
    start_with_a_hidden_pet(x, y), click_tray_icon(), about_box(), about_box_centre(box),
    close() -> the exit status of an end as the desktop asks for it (a session's end, a close).
Where the programs differ, the driver says how, not the scenario."""

import os

from desktop import SCREEN, wait_until

# Items of the pet's right-click menu, as TumboCase.choose counts them.
CONTEXT_TOPMOST, CONTEXT_CONTACT, CONTEXT_HELP, CONTEXT_EXIT = 1, 2, 3, 4


class PetScenarios:
    # The size the About box must have, where the program's toolkit fixes it; None leaves it.
    about_box_size = None

    def test_drag_follows_the_cursor_and_holds_at_the_screen_edges(self):
        pet = self.start_at(500, 300)
        for start, end, expected in (((600, 375), (700, 425), (600, 350)),
                                     ((700, 425), (-300, 425), (0, 350)),
                                     ((100, 425), (2500, 2000),
                                      (SCREEN[0] - 200, SCREEN[1] - 150))):
            with self.subTest(end=end):
                self.drag(start, end)
                self.wait_geometry(pet, *expected, 200, 150)
        self.assertEqual(self.close(), 0)
        self.assertEqual(self.read_record(), (SCREEN[0] - 200, SCREEN[1] - 150, 0))

    def test_double_click_switches_picture_and_saves_it(self):
        self.gif("a.gif", 200, 150, cut=lambda x, y: x < 50)
        self.gif("b.gif", 200, 150, cut=lambda x, y: y < 75)
        self.write_record(400, 300, 0)
        self.start()
        pet = self.pet()
        wait_until(lambda: pet.shape_area() == 150 * 150, what="the first picture's shape")
        self.click(400 + 150, 300 + 120, repeat=2)
        wait_until(lambda: pet.shape_area() == 200 * 75, what="the second picture's shape")
        self.assertEqual(self.read_record(), (400, 300, 1))
        self.assertEqual(self.close(), 0)
        self.assertEqual(self.read_record(), (400, 300, 1))

    def test_context_menu_exit_ends_the_program_and_saves_the_record(self):
        pet = self.start_at(500, 300)
        self.drag((600, 375), (650, 385))
        self.wait_geometry(pet, 550, 310)
        self.click(650, 385, button=3)
        self.choose(CONTEXT_EXIT)
        self.assertEqual(self.tumbo.wait(timeout=10), 0)
        self.assertEqual(self.read_record(), (550, 310, 0))

    def test_tray_click_hides_and_shows_the_pet(self):
        pet = self.start_with_a_hidden_pet(500, 300)
        # The first click has hidden the pet; each one after it shows or hides it in turn.
        for viewable in (True, False, True):
            self.click_tray_icon()
            wait_until(lambda: pet.geometry()["viewable"] == viewable, timeout=5,
                       what="the pet to change at the click")
        self.assertEqual(self.close(), 0)

    def test_help_opens_the_about_box_over_the_pet_and_enter_or_escape_close_it(self):
        self.start_at(800, 400)
        for close_key in ("Return", "Escape"):
            with self.subTest(close_key):
                self.click(900, 475, button=3)
                self.choose(CONTEXT_HELP)
                about = wait_until(self.about_box, what="the About box")
                x, y = self.about_box_centre(about)
                self.assertAlmostEqual(x, 900, delta=3)
                self.assertAlmostEqual(y, 475, delta=3)
                if self.about_box_size:
                    g = about.geometry()
                    self.assertAlmostEqual(g["width"], self.about_box_size[0], delta=2)
                    self.assertAlmostEqual(g["height"], self.about_box_size[1], delta=2)
                # Typed on the keyboard, as a person does: the box has the focus.
                self.desktop.key(close_key)
                wait_until(lambda: self.about_box() is None, what="the About box to close")
        self.assertIsNone(self.tumbo.poll())
        self.assertEqual(self.close(), 0)

    def test_when_every_picture_is_broken_the_status_is_1_and_the_record_stays(self):
        with open(os.path.join(self.dir, "a.gif"), "wb") as broken:
            broken.write(b"GIF89a broken")
        os.mkdir(os.path.join(self.dir, "b.gif"))
        self.write_record(333, 444, 1)
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            before = data.read()
        self.start()
        self.assertEqual(self.tumbo.wait(timeout=15), 1)
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            self.assertEqual(data.read(), before)
