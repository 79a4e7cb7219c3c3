"""A real X11 desktop for end-to-end tests: Xvfb, openbox, tint2 with its tray, and the
tumbo program driven with xdotool and read with xwininfo, xprop and screenshots."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import xlib

ROOT_COLOUR = "#336699"
ROOT_RGB = (0x33, 0x66, 0x99)
SCREEN = (1920, 1080)


def end_processes(processes):
    """Kills what is left of each process's group, the last started first, and waits for it."""
    for process in reversed(processes):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()
        for stream in (process.stdout, process.stderr):
            if stream:
                stream.close()


def wait_until(condition, timeout=30.0, interval=0.05, what="condition"):
    """Polls `condition` until it gives a true value, which it returns. The timeout only bounds a
    wait for an event that never comes: it is generous, so that a busy machine, where a start or
    a repaint can take seconds, never reads as a fault."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def display_numbers():
    """The display numbers the desktops may take: TUMBO_E2E_DISPLAYS as FIRST-LAST, for a
    machine whose users share out the displays, or else whichever the server finds free."""
    wanted = os.environ.get("TUMBO_E2E_DISPLAYS")
    if not wanted:
        return [None]
    first, last = (int(n) for n in wanted.split("-"))
    return list(range(first, last + 1))


class Desktop:
    """One X server with a window manager and a panel, torn down by PID when the test ends."""

    def __init__(self, with_panel=True, screen=SCREEN, depth=24, window_manager=True):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="tumbo-e2e-home-")
        number = None
        for wanted in display_numbers():
            number = self.start_server(wanted, screen, depth)
            if number:
                break
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_RUNTIME_DIR=self.home, LANG="C.UTF-8")
        # Whatever the caller has set, the program shows its Chinese texts and keeps its mascot
        # folder in this desktop's own home.
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER",
                    "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                    "XDG_DATA_HOME"):
            self.env.pop(key, None)
        self.xlib = xlib.Display(self.display)
        self.x("xsetroot", "-solid", ROOT_COLOUR)
        if not window_manager:
            return
        self.spawn(["openbox", "--sm-disable"])
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), what="openbox")
        if with_panel:
            self.start_panel()

    def start_server(self, wanted, screen, depth):
        """Starts Xvfb on display `wanted` (None: the first free one) and returns its number,
        or None when it could not take that display."""
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb"] + ([f":{wanted}"] if wanted is not None else []) +
            ["-displayfd", str(write_fd), "-screen", "0", f"{screen[0]}x{screen[1]}x{depth}",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        with os.fdopen(read_fd) as reader:
            number = reader.readline().strip()
        if number:
            self.processes.append(xvfb)
        else:
            end_processes([xvfb])
        return number or None

    def start_panel(self):
        panel = self.spawn(["tint2"])
        wait_until(self.tray_manager_present, what="tint2's tray")
        return panel

    @staticmethod
    def stop(process):
        """Ends a program of the desktop's, as its user quits it."""
        process.terminate()
        process.wait(timeout=10)

    def start_session_bus(self):
        """A D-Bus session bus of this desktop's own, for the programs started after it."""
        path = os.path.join(self.home, "bus")
        self.spawn(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={path}"])
        wait_until(lambda: os.path.exists(path), what="the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"

    def start_notifier_host(self):
        """lxqt-panel with only its status notifier plugin: a D-Bus (StatusNotifierItem) tray
        host, as KDE, LXQt and GNOME with AppIndicator have, and no XEmbed tray."""
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "lxqt")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "panel.conf"), "w") as conf:
            conf.write("[General]\npanels=panel1\n\n[panel1]\nplugins=tray\nposition=Top\n\n"
                       "[tray]\ntype=statusnotifier\n")
        panel = self.spawn(["lxqt-panel"])
        wait_until(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(),
                   what="the status notifier watcher")
        return panel

    def bus_names(self):
        return self.x("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")

    def registered_notifier_items(self):
        return self.x("dbus-send", "--session", "--print-reply",
                      "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                      "string:RegisteredStatusNotifierItems")

    def window_manager_name(self):
        """The name the running window manager gives itself (_NET_WM_NAME of its check window),
        or "" while none runs."""
        check = self.x("xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK").split()
        if not check or not check[-1].startswith("0x"):
            return ""
        out = self.x("xprop", "-id", check[-1], "-notype", "_NET_WM_NAME")
        return out.split("=", 1)[1].strip().strip('"') if "=" in out else ""

    def tray_manager_present(self):
        return self.xlib.selection_owner("_NET_SYSTEM_TRAY_S0") != 0

    def spawn(self, argv, cwd=None, **kwargs):
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env), cwd=cwd,
                                   start_new_session=True,
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def x(self, *argv, check=False):
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed: {result.stderr}")
        return result.stdout

    def close(self):
        if getattr(self, "xlib", None):
            self.xlib.close()
            self.xlib = None
        end_processes(self.processes)
        shutil.rmtree(self.home, ignore_errors=True)

    # Reading the screen.

    def screenshot(self, path):
        self.x("/usr/bin/import", "-window", "root", path, check=True)
        return path

    def pixel(self, png, x, y):
        out = subprocess.run(
            ["/usr/bin/convert", png, "-format", f"%[pixel:p{{{x},{y}}}]", "info:-"],
            capture_output=True, text=True).stdout
        numbers = [int(n) for n in re.findall(r"\d+", out)[:3]]
        if "srgb(" not in out and "rgb(" not in out:
            named = {"white": (255, 255, 255), "black": (0, 0, 0)}
            return named.get(out.strip(), tuple(numbers))
        return tuple(numbers)

    def shown_window(self, name_pattern, timeout=60):
        """The id of a shown window whose name matches `name_pattern`, once there is one."""
        def find():
            ids = self.x("xdotool", "search", "--onlyvisible", "--name", name_pattern).split()
            return ids and int(ids[0])
        return wait_until(find, timeout=timeout, what=f"a window named {name_pattern}")

    def popup_menu(self, app_class="tumbo"):
        """The program's open popup menu: a window the window manager does not manage."""
        for wid in self.x("xdotool", "search", "--onlyvisible", "--class", app_class).split():
            info = self.x("xwininfo", "-id", wid)
            if "Override Redirect State: yes" in info and \
                    int(info.split("Height:")[1].split()[0]) > 40:
                return Window(self, int(wid))
        return None

    # Input, as a person gives it.

    def move_mouse(self, x, y):
        # The server applies test input in order, so the next click lands where this move went.
        self.x("xdotool", "mousemove", str(x), str(y))

    def click(self, x, y, button=1, repeat=1):
        self.move_mouse(x, y)
        self.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def press(self, button=1):
        self.x("xdotool", "mousedown", str(button))

    def release(self, button=1):
        self.x("xdotool", "mouseup", str(button))

    def key(self, name, window=None):
        argv = ["xdotool", "key"]
        if window:
            argv += ["--window", str(window)]
        self.x(*argv, name)


class Window:
    """One X window, read through the standard X utilities."""

    def __init__(self, desktop, wid):
        self.desktop = desktop
        self.id = wid

    def geometry(self):
        out = self.desktop.x("xwininfo", "-id", str(self.id))
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            match = re.search(rf"{label}:\s+(-?\d+)", out)
            values[key] = int(match.group(1)) if match else None
        values["viewable"] = "IsViewable" in out
        return values

    def frame_extents(self):
        """The window manager's frame around the window: left, right, top, bottom."""
        out = self.desktop.x("xprop", "-id", str(self.id), "_NET_FRAME_EXTENTS")
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(value) for value in match.groups()) if match else (0, 0, 0, 0)

    def shape_area(self):
        """Pixels of the window's bounding shape that lie inside the window."""
        geometry = self.geometry()
        area = 0
        for x, y, w, h in self.desktop.xlib.shape_rectangles(self.id):
            left, top = max(x, 0), max(y, 0)
            right, bottom = min(x + w, geometry["width"]), min(y + h, geometry["height"])
            if right > left and bottom > top:
                area += (right - left) * (bottom - top)
        return area

    def net_wm_state(self):
        return self.desktop.x("xprop", "-id", str(self.id), "_NET_WM_STATE")


BUILD_DIR = os.environ.get("TUMBO_BUILD_DIR", os.path.join(
    os.path.dirname(__file__), "..", "..", "build"))
TUMBO = os.path.join(BUILD_DIR, "tumbo")
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "wine-run")


def write_gif_from_ppm(path, delay, ppms):
    """Joins PPM frames into a GIF with the build's writer: the Windows build's runs under Wine,
    which shows the Linux root as drive Z:."""
    tool = os.path.join(BUILD_DIR, "tumbo-gif-from-ppm")
    if os.access(tool, os.X_OK):
        subprocess.run([tool, path, str(delay)] + ppms, check=True)
        return

    def windows(name):
        return "Z:" + os.path.abspath(name)
    # Wine's services, which the first program of a server starts, outlive it by the server's
    # minute: they get no pipe that ctest reads to its end.
    subprocess.run([WINE_RUN, tool + ".exe", windows(path), str(delay)] +
                   [windows(name) for name in ppms], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_gif(path, frames, delay=10):
    """Writes a GIF of frames given as lists of rows of (r, g, b), with exact colours."""
    workdir = tempfile.mkdtemp(prefix="tumbo-gif-")
    try:
        names = []
        for index, frame in enumerate(frames):
            ppm = os.path.join(workdir, f"f{index}.ppm")
            with open(ppm, "wb") as out:
                out.write(f"P6 {len(frame[0])} {len(frame)} 255\n".encode())
                out.write(b"".join(bytes(pixel) for row in frame for pixel in row))
            names.append(ppm)
        write_gif_from_ppm(path, delay, names)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def figure(width, height, key, colour, cut):
    """A frame of `colour` with the pixels where cut(x, y) is true in the key colour."""
    return [[key if cut(x, y) else colour for x in range(width)] for y in range(height)]


def write_rows_gif(path, width, height, frames, row, delay=10):
    """A GIF whose frame `i` has row(y, i) as the bytes of row y: rows built as bytes make
    pictures of millions of pixels in a moment rather than minutes."""
    workdir = tempfile.mkdtemp(prefix="tumbo-rows-")
    try:
        names = []
        for i in range(frames):
            ppm = os.path.join(workdir, f"f{i}.ppm")
            with open(ppm, "wb") as out:
                out.write(f"P6 {width} {height} 255\n".encode())
                out.write(b"".join(row(y, i) for y in range(height)))
            names.append(ppm)
        write_gif_from_ppm(path, delay, names)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def stripes(width, key, colour):
    """Rows of diagonal stripes of the key colour that move from frame to frame: row y of frame
    i cuts out the pixels where (x + y + 7i) % 40 < 10, so every frame has its own shape."""
    period = bytes(key) * 10 + bytes(colour) * 30
    line = period * (width // 40 + 2)
    return lambda y, i: line[((y + 7 * i) % 40) * 3:((y + 7 * i) % 40 + width) * 3]


def checkerboard(width, key, colour):
    """Rows of a checkerboard of single pixels, the key colour and `colour` in turn: an outline
    too fine to cut, of width * height / 2 rectangles."""
    even = (bytes(key) + bytes(colour)) * (width // 2)
    odd = (bytes(colour) + bytes(key)) * (width // 2)
    return lambda y, i: even if y % 2 == 0 else odd


def memory_mb(pid, field="VmRSS"):
    """A memory figure of a process from /proc, such as VmRSS (resident) or VmHWM (its peak)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0
