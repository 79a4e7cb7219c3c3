#!/usr/bin/env python3
"""Figures of the running program on a real X server, side by side with oneko (the classic
shaped X11 mascot) and a bare frameless Qt 6 window with a mask (the Qt floor,
build/bare_qt_window), all in one X session: CPU, thread wake-ups per frame and memory while
playing a 200x200 picture at 10 and 50 fps, the time from spawn to the first shaped frame, and the
time from a double click to the next picture on screen. A table of the targets closes the output.

    python3 bench/desktop_bench.py [BUILD_DIR] [--rounds N] [--seconds S] [--runs N]

oneko (apt-get install oneko) is skipped when /usr/games/oneko is missing.
"""

import argparse
import ctypes
import ctypes.util
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
parser.add_argument("build_dir", nargs="?")
parser.add_argument("--rounds", type=int, default=3, help="rounds of the CPU figures")
parser.add_argument("--seconds", type=float, default=12, help="length of one CPU measurement")
parser.add_argument("--runs", type=int, default=7, help="start-ups timed for each program")
parser.add_argument("--skip-switch", action="store_true", help="leave out the double clicks")
ARGS = parser.parse_args()
if ARGS.build_dir:
    os.environ["TUMBO_BUILD_DIR"] = os.path.abspath(ARGS.build_dir)

import xlib  # noqa: E402
from desktop import (BUILD_DIR, TUMBO, Desktop, figure, memory_mb, stripes,  # noqa: E402
                     wait_until, write_gif, write_rows_gif)

KEY = (255, 0, 255)
GREEN = (40, 160, 60)
TICKS = os.sysconf("SC_CLK_TCK")
BARE = os.path.join(BUILD_DIR, "bare_qt_window")
ONEKO = "/usr/games/oneko"


# What the process costs, read from /proc.

def tasks(pid):
    return glob.glob(f"/proc/{pid}/task/*/")


def cpu_seconds(pid):
    """Run time of all the process's threads, in nanoseconds made seconds: clock ticks are too
    coarse for a program that costs a fraction of a per cent."""
    total = 0
    for task in tasks(pid):
        try:
            with open(task + "schedstat") as stat:
                total += int(stat.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def context_switches(pid):
    """Voluntary and involuntary context switches of all the process's threads: a thread that
    sleeps and wakes counts one voluntary switch, one preempted on a busy machine an involuntary."""
    voluntary = involuntary = 0
    for task in tasks(pid):
        try:
            with open(task + "status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return voluntary, involuntary


# The few X calls that polling for a window needs, in-process: a poll through xdotool and
# xwininfo costs milliseconds of process start-up, which would blur a start-up figure.

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2
_x11 = xlib._x11
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XWindowAttributes)]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
# A window can vanish between two requests; the default handler would end the benchmark.
_ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler(_ignore_errors)


class Screen:
    def __init__(self, desktop):
        self.desktop = desktop
        self.handle = desktop.xlib.handle
        self.root = _x11.XDefaultRootWindow(self.handle)

    def find(self, name, window=None):
        """The window named `name`, searched through the whole tree, or 0."""
        window = window or self.root
        text = ctypes.c_char_p()
        if window != self.root and _x11.XFetchName(self.handle, window, ctypes.byref(text)):
            found = text.value == name.encode()
            _x11.XFree(text)
            if found:
                return window
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.handle, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return 0
        kids = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        for kid in kids:
            found = self.find(name, kid)
            if found:
                return found
        return 0

    def double_click(self):
        """Two left clicks 40 ms apart at the pointer, sent in-process; returns the time the
        server had the second press, so the figure leaves out xdotool's own start-up."""
        def button(press):
            _xtst.XTestFakeButtonEvent(self.handle, 1, press, 0)
            _x11.XSync(self.handle, 0)
        button(1)
        button(0)
        time.sleep(0.04)
        button(1)
        clicked = time.monotonic()
        button(0)
        return clicked

    def shown_area(self, window):
        """Pixels of the window's bounding shape inside the window, or None while the window is
        not viewable."""
        attributes = XWindowAttributes()
        if not _x11.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)) or \
                attributes.map_state != IS_VIEWABLE:
            return None
        area = 0
        for x, y, w, h in self.desktop.xlib.shape_rectangles(window):
            left, top = max(x, 0), max(y, 0)
            right, bottom = min(x + w, attributes.width), min(y + h, attributes.height)
            if right > left and bottom > top:
                area += (right - left) * (bottom - top)
        return area

    def time_to_first_frame(self, process, start, name, shown, timeout=30):
        """Milliseconds from `start` until the window called `name` is viewable with a shape
        that `shown(area)` accepts."""
        deadline = time.monotonic() + timeout
        window = 0
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise AssertionError(f"{name} ended with status {process.returncode}")
            window = window or self.find(name)
            if window:
                area = self.shown_area(window)
                if area is not None and shown(area):
                    return (time.monotonic() - start) * 1000
            time.sleep(0.0005)
        raise AssertionError(f"timed out waiting for {name}'s first shaped frame")


# Test pictures.

def write_stripes_gif(path, width, height, frames, delay):
    write_rows_gif(path, width, height, frames, stripes(width, KEY, GREEN), delay)


def stripes_area(side, frame):
    return sum(1 for y in range(side) for x in range(side) if (x + y + 7 * frame) % 40 >= 10)


def inspect(path):
    return subprocess.run([os.path.join(BUILD_DIR, "tumbo-inspect"), path],
                          capture_output=True, text=True, check=True).stdout.split("\n")


def frame_areas(path):
    """The shape areas of all frames: the window can be mapped while its shape is already past
    the first frame, and waiting for one frame's shape then costs a whole loop of the picture."""
    out = inspect(path)
    width, height = (int(v) for v in out[0].split()[1:3])
    return {width * height - int(line.split()[5]) for line in out if line.startswith("frame ")}


def preparation_ms(path, small, runs=3):
    """tumbo-inspect takes the steps the worker takes to prepare a picture (open, size, frames,
    key colour, every frame's shape, delays); its time on `path` less its time on a small picture
    (process start-up) is the preparation."""
    def timed(target):
        start = time.monotonic()
        inspect(target)
        return (time.monotonic() - start) * 1000
    return statistics.median(timed(path) for _ in range(runs)) - \
        statistics.median(timed(small) for _ in range(runs))


# The three programs.

class Subject:
    def __init__(self, label, title, argv, workdir=None, timed_start=True):
        self.label, self.title, self.argv, self.workdir = label, title, argv, workdir
        self.timed_start = timed_start

    def command(self, fps):
        return self.argv(fps)


def subjects(workdir):
    found = [Subject("tumbo", "Tumbo", lambda fps: [TUMBO], workdir),
             Subject("bare Qt", "BareQt", lambda fps: [BARE] + ([str(fps)] if fps else [])),
             # The same window shaped through QWindow::setMask: painting is then not clipped to
             # the shape, which keeps Qt's blend off its thread pool. It starts as the above.
             Subject("Qt, QWindow mask", "BareQt",
                     lambda fps: [BARE, str(fps), "--window-mask"], timed_start=False)]
    if os.access(ONEKO, os.X_OK):
        # oneko's -time is its tick in microseconds; it redraws the cat at most once a tick.
        found.append(Subject("oneko", "neko", lambda fps: [ONEKO, "-name", "neko"] + (
            ["-time", str(1000000 // fps)] if fps else [])))
    else:
        print(f"({ONEKO} is missing: apt-get install oneko; its figures are left out)")
    return found


def clear(workdir, keep=()):
    for name in os.listdir(workdir):
        if name not in keep:
            os.remove(os.path.join(workdir, name))


def play(desktop, screen, subject, fps, seconds):
    process = desktop.spawn(subject.command(fps), cwd=subject.workdir)
    screen.time_to_first_frame(process, time.monotonic(), subject.title, lambda area: area > 0)
    time.sleep(1.5)
    cpu, switches, start = cpu_seconds(process.pid), context_switches(process.pid), time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    cpu = cpu_seconds(process.pid) - cpu
    voluntary, involuntary = (after - before for after, before in
                              zip(context_switches(process.pid), switches))
    rss = memory_mb(process.pid)
    process.terminate()
    process.wait(timeout=10)
    frames = elapsed * fps
    return {"cpu": 100 * cpu / elapsed, "wakeups": (voluntary + involuntary) / frames,
            "voluntary": voluntary / frames, "rss": rss}


def span(values, unit="", digits=2):
    low, high = min(values), max(values)
    if f"{low:.{digits}f}" == f"{high:.{digits}f}":
        return f"{low:.{digits}f}{unit}"
    return f"{low:.{digits}f}–{high:.{digits}f}{unit}"


def measure_play(desktop, screen, workdir, programs):
    results = {}
    for fps in (10, 50):
        clear(workdir)
        write_stripes_gif(os.path.join(workdir, "pet.gif"), 200, 200, 20, 100 // fps)
        for round_ in range(ARGS.rounds):
            # Interleaved, so that the load of a shared machine weighs on all three alike.
            for subject in programs:
                figures = play(desktop, screen, subject, fps, ARGS.seconds)
                print(f"  {subject.label:8} {fps} fps round {round_ + 1}: "
                      f"CPU {figures['cpu']:.2f} %, {figures['wakeups']:.1f} wake-ups/frame "
                      f"({figures['voluntary']:.1f} voluntary), "
                      f"resident {figures['rss']:.1f} MB", flush=True)
                for key, value in figures.items():
                    results.setdefault((subject.label, fps, key), []).append(value)
    return results


def measure_start(desktop, screen, workdir, programs):
    clear(workdir)
    sample = os.path.join(os.path.dirname(__file__), "..", "res", "sample", "mimbly.gif")
    shutil.copy(sample, workdir)
    expected = {"tumbo": frame_areas(sample), "bare Qt": {stripes_area(200, 0)}}
    times = {}
    for _ in range(ARGS.runs):
        for subject in (subject for subject in programs if subject.timed_start):
            target = expected.get(subject.label)
            start = time.monotonic()
            process = desktop.spawn(subject.command(0), cwd=subject.workdir)
            ms = screen.time_to_first_frame(
                process, start, subject.title,
                (lambda area: area > 0) if target is None else (lambda area: area in target))
            times.setdefault(subject.label, []).append(ms)
            process.terminate()
            process.wait(timeout=10)
            config = os.path.join(workdir, "config.ini")
            if os.path.exists(config):
                os.remove(config)
    return times


def switch_time(desktop, screen, workdir, target_areas, runs=4):
    """From a still first picture to the target's first frame on screen, after a double click."""
    times = []
    for _ in range(runs):
        with open(os.path.join(workdir, "config.ini"), "wb") as record:
            record.write((100).to_bytes(4, "little") + (20).to_bytes(4, "little") + bytes(4))
        process = desktop.spawn([TUMBO], cwd=workdir)
        screen.time_to_first_frame(process, time.monotonic(), "Tumbo",
                                   lambda area: area == 100 * 50)
        window = screen.find("Tumbo")
        desktop.move_mouse(100 + 50, 20 + 75)
        time.sleep(0.3)
        clicked = screen.double_click()
        wait_until(lambda: screen.shown_area(window) in target_areas, timeout=60, interval=0.001,
                   what="the next picture")
        times.append((time.monotonic() - clicked) * 1000)
        process.terminate()
        process.wait(timeout=10)
    return times


def write_figure_gif(path, side, frames, delay):
    """A square picture whose body is a plain block that moves a little each frame: a few
    rectangles of outline a frame, as a drawn figure has."""
    def row(y, i):
        left = side // 10 + i * side // 100
        body = side // 2
        if not side // 5 < y < side * 4 // 5:
            return bytes(KEY) * side
        return bytes(KEY) * left + bytes(GREEN) * body + bytes(KEY) * (side - left - body)
    write_rows_gif(path, side, side, frames, row, delay)


# The large pictures a double click switches to: one cut as a drawn figure is, and one cut into
# some 25 000 rectangles a frame, where the X server's own drawing into so fragmented a window
# outweighs the program's.
BIG_PICTURES = (("1000x1000x60", write_figure_gif),
                ("1000x1000x60 stripes", lambda path, side, frames, delay:
                 write_stripes_gif(path, side, side, frames, delay)))


def measure_switch(desktop, screen, workdir):
    sample = os.path.join(os.path.dirname(__file__), "..", "res", "sample", "mimbly.gif")
    still = os.path.join(workdir, "still.gif.tmp")
    write_gif(still, [figure(100, 100, KEY, (200, 40, 40), lambda x, y: y < 50)], 10)
    targets = [("sample 150x150x12", sample)]
    results = {}
    for label, write in BIG_PICTURES:
        big = os.path.join(workdir, f"{len(targets)}.gif.tmp")
        write(big, 1000, 60, 10)
        results["preparation " + label] = preparation_ms(big, still)
        targets.append((label, big))
    keep = ["still.gif.tmp"] + [os.path.basename(path) for _, path in targets[1:]]
    for label, target in targets:
        clear(workdir, keep=keep)
        shutil.copy(still, os.path.join(workdir, "a.gif"))
        shutil.copy(target, os.path.join(workdir, "b.gif"))
        results[label] = switch_time(desktop, screen, workdir, frame_areas(target) - {100 * 50})
    return results


def report(play_results, start_times, switch_results, programs):
    labels = [subject.label for subject in programs]

    def cell(label, fps, key, unit="", digits=2):
        values = play_results.get((label, fps, key))
        return span(values, unit, digits) if values else "-"

    def start(label):
        times = start_times.get(label)
        return f"{statistics.median(times):.0f} ms (worst {max(times):.0f})" if times else "-"

    rows = [("CPU, 200x200 at 10 fps", "≤ 0.5 %",
             [cell(label, 10, "cpu", " %") for label in labels]),
            ("CPU, 200x200 at 50 fps", "≤ 2 %",
             [cell(label, 50, "cpu", " %") for label in labels]),
            ("wake-ups per frame, 10 fps", "≤ 6",
             [cell(label, 10, "wakeups", "", 1) for label in labels]),
            ("wake-ups per frame, 50 fps", "≤ 6",
             [cell(label, 50, "wakeups", "", 1) for label in labels]),
            ("spawn to first shaped frame", "≤ 1.1x bare Qt", [start(label) for label in labels]),
            ("resident memory, 10 fps", "≤ 28 MB",
             [cell(label, 10, "rss", " MB", 1) for label in labels])]
    if "bare Qt" in start_times:
        floor = statistics.median(start_times["bare Qt"])
        ratio = statistics.median(start_times["tumbo"]) / floor
        rows.append(("start-up / bare Qt (medians)", "≤ 1.1", [f"{ratio:.2f}x"] +
                     ["" for _ in labels[1:]]))
    if switch_results:
        for label, _ in BIG_PICTURES:
            prep = switch_results["preparation " + label]
            big = switch_results[label]
            rows.append((f"double click, {label}", f"≤ {prep + 100:.0f} ms (prep {prep:.0f})",
                         [f"{statistics.median(big):.0f} ms (worst {max(big):.0f})"] +
                         ["" for _ in labels[1:]]))
    widths = [max(len(row[0]) for row in rows), max(len(row[1]) for row in rows)]
    widths += [max(len(label), *(len(row[2][i]) for row in rows)) for i, label in
               enumerate(labels)]
    lines = [["figure", "target"] + labels] + [[row[0], row[1]] + row[2] for row in rows]
    print()
    for n, line in enumerate(lines):
        print("  ".join(text.ljust(width) for text, width in zip(line, widths)).rstrip())
        if n == 0:
            print("  ".join("-" * width for width in widths))


def main():
    if not os.access(BARE, os.X_OK):
        sys.exit(f"{BARE} is missing: cmake --build --preset release --target bare_qt_window")
    desktop = Desktop()
    screen = Screen(desktop)
    workdir = tempfile.mkdtemp(prefix="tumbo-bench-")
    print(f"taken {time.strftime('%Y-%m-%d %H:%M:%S')}, load average "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())} on {os.cpu_count()} cores")
    try:
        programs = subjects(workdir)
        # The pointer rests in a corner, away from the windows: hovering makes tumbo repaint, and
        # oneko's cat runs to the pointer and sleeps there.
        desktop.move_mouse(1900, 1060)
        print("playing:")
        play_results = measure_play(desktop, screen, workdir, programs)
        start_times = measure_start(desktop, screen, workdir, programs)
        for subject in (subject for subject in programs if subject.timed_start):
            times = start_times[subject.label]
            print(f"start to first shaped frame ({subject.label}): median "
                  f"{statistics.median(times):.0f} ms, worst {max(times):.0f} ms "
                  f"({', '.join(f'{t:.0f}' for t in times)})")
        switch_results = None
        if not ARGS.skip_switch:
            switch_results = measure_switch(desktop, screen, workdir)
            for label, _ in BIG_PICTURES:
                print(f"preparation of {label} (tumbo-inspect): "
                      f"{switch_results['preparation ' + label]:.0f} ms")
            for label in ["sample 150x150x12"] + [label for label, _ in BIG_PICTURES]:
                times = switch_results[label]
                print(f"double click to the next picture's first frame ({label}): "
                      f"median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms")
        report(play_results, start_times, switch_results, programs)
    finally:
        desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
