"""Files a folder can really hold, and starts without a desktop: every case ends in a bounded,
clear outcome, and the saved record is never lost."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

from desktop import (SCREEN, TUMBO, checkerboard, memory_mb, stripes, wait_until,
                     write_rows_gif)
from tumbo_case import KEY, TumboCase

BLACK = (0, 0, 0)


def stripes_of(width):
    return stripes(width, KEY, (40, 160, 60))


def peak_rss_mb(pid):
    return memory_mb(pid, "VmHWM")


class OddFiles(TumboCase):
    def start_and_time_the_good_picture(self):
        started = time.monotonic()
        self.start()
        pet = self.pet()
        wait_until(lambda: pet.shape_area() == 150 * 150, timeout=10, what="b.gif's shape")
        return pet, (time.monotonic() - started) * 1000

    def test_a_fifo_or_a_huge_file_is_skipped_for_the_next_picture(self):
        def fifo(path):
            os.mkfifo(path)

        def zeros(path):
            with open(path, "wb") as out:
                out.truncate(4 << 30)

        for name, make in (("fifo", fifo), ("4 GiB of zeros", zeros)):
            with self.subTest(name):
                for entry in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, entry))
                make(os.path.join(self.dir, "a.gif"))
                self.gif("b.gif", 200, 150, cut=lambda x, y: x < 50)
                self.write_record(300, 400, 0)
                pet, shown_ms = self.start_and_time_the_good_picture()
                self.wait_geometry(pet, 300, 400, 200, 150)
                print(f"\n  {name}: b.gif on screen {shown_ms:.0f} ms after the start, "
                      f"peak memory {peak_rss_mb(self.tumbo.pid):.0f} MB", end="")
                self.assertLess(peak_rss_mb(self.tumbo.pid), 200)
                self.assertEqual(self.terminate(), 0)
                self.assertEqual(self.read_record(), (300, 400, 1))

    def test_a_checkerboard_too_fine_to_cut_shows_whole_and_the_program_answers(self):
        side = 4000
        write_rows_gif(os.path.join(self.dir, "a.gif"), side, side, 1,
                       checkerboard(side, KEY, BLACK))
        self.write_record(10, 20, 0)
        self.start()
        pet = self.pet()
        wait_until(lambda: pet.shape_area() == min(side, pet.geometry()["width"]) *
                   min(side, pet.geometry()["height"]), timeout=30, what="the full rectangle")
        peak = peak_rss_mb(self.tumbo.pid)
        print(f"\n  checkerboard {side}x{side}: peak memory {peak:.0f} MB", end="")
        self.assertLess(peak, 1500)
        # Still answering: the right-click menu opens.
        self.desktop.click(SCREEN[0] // 2, SCREEN[1] // 2, button=3)
        wait_until(self.desktop.popup_menu, what="the context menu")
        self.desktop.key("Escape")
        sent = time.monotonic()
        self.assertEqual(self.terminate(), 0)
        print(f", ended {(time.monotonic() - sent) * 1000:.0f} ms after SIGTERM", end="")

    def test_sigterm_while_a_large_picture_is_prepared_ends_at_once_and_saves(self):
        self.gif("a.gif", 100, 100, cut=lambda x, y: y < 50)
        write_rows_gif(os.path.join(self.dir, "b.gif"), 1000, 1000, 60, stripes_of(1000))
        self.write_record(200, 100, 0)
        self.start()
        pet = self.pet()
        wait_until(lambda: pet.shape_area() == 100 * 50, what="a.gif's shape")
        self.desktop.click(250, 175, repeat=2)
        # The switch has begun once the window takes the new picture's size.
        wait_until(lambda: pet.geometry()["width"] == 1000, what="the switch")
        sent = time.monotonic()
        self.assertEqual(self.terminate(), 0)
        print(f"\n  ended {(time.monotonic() - sent) * 1000:.0f} ms after SIGTERM", end="")
        # The large picture stands higher to fit the screen; the record keeps the user's place.
        self.assertEqual(self.read_record(), (200, 100, 1))

    def test_sigterm_before_the_first_picture_shows_leaves_the_record_as_it_was(self):
        write_rows_gif(os.path.join(self.dir, "a.gif"), 1000, 1000, 60, stripes_of(1000))
        self.write_record(300, 400, 0)
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            before = data.read()
        self.start()
        # The tray icon comes just before the worker starts on the picture, whose frames take
        # far longer to prepare than the signal to arrive.
        self.tray_icon()
        self.assertEqual(self.terminate(), 0)
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            self.assertEqual(data.read(), before)

    def test_a_users_own_config_ini_is_left_as_it_is_and_a_line_says_so(self):
        # Started from a terminal in a folder where the user keeps an INI file of that name.
        text = b"[General]\r\ntheme=dark\r\nfont=Sans 10\r\n"
        with open(os.path.join(self.dir, "config.ini"), "wb") as out:
            out.write(text)
        self.gif("a.gif")
        self.start()
        self.pet()
        self.assertEqual(self.terminate(), 0)
        with open(os.path.join(self.dir, "config.ini"), "rb") as data:
            self.assertEqual(data.read(), text)
        self.assertIn("不是本程序的位置记录", self.tumbo.stderr.read().decode())


class NoDesktop(unittest.TestCase):
    def run_without(self, display, lang="en_GB.UTF-8"):
        env = {k: v for k, v in os.environ.items() if k not in (
            "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
        env["LANG"] = lang
        if display is not None:
            env["DISPLAY"] = display
        with tempfile.TemporaryDirectory() as workdir:
            result = subprocess.run([TUMBO], cwd=workdir, env=env, capture_output=True,
                                    text=True, timeout=20)
            self.assertEqual(os.listdir(workdir), [])
        return result

    def test_no_display_is_one_line_and_an_ordinary_status(self):
        for display, named in ((None, "DISPLAY is not set"), ("", "DISPLAY is not set"),
                               (":4321", "':4321'")):
            with self.subTest(display=display):
                result = self.run_without(display)
                self.assertEqual(result.returncode, 3, result.stderr)
                lines = result.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("tumbo: cannot connect to the X display"),
                                lines[0])
                self.assertIn(named, lines[0])

    def test_the_lines_before_any_window_follow_the_users_language(self):
        chinese = self.run_without(None, lang="zh_CN.UTF-8")
        self.assertEqual(chinese.stderr, "tumbo: 无法连接 X 显示：没有设置 DISPLAY\n")
        for lang, expected in (("zh_CN.UTF-8", ["tumbo: 未知的参数“--frob”", "用法：tumbo"]),
                               ("en_GB.UTF-8", ["tumbo: unknown argument '--frob'",
                                                "Usage: tumbo"])):
            with self.subTest(lang=lang):
                env = dict(os.environ, LANG=lang)
                for key in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
                    env.pop(key, None)
                wrong = subprocess.run([TUMBO, "--frob"], env=env, capture_output=True,
                                       text=True, timeout=20)
                self.assertEqual(wrong.returncode, 2)
                self.assertEqual(wrong.stderr.splitlines()[:2][0], expected[0])
                self.assertTrue(wrong.stderr.splitlines()[1].startswith(expected[1]))
                helped = subprocess.run([TUMBO, "--help"], env=env, capture_output=True,
                                        text=True, timeout=20)
                self.assertEqual(helped.returncode, 0)
                self.assertTrue(helped.stdout.startswith(expected[1]), helped.stdout)


if __name__ == "__main__":
    unittest.main()
