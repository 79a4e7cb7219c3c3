"""Wayland desktops for end-to-end tests: one compositor (sway, weston, KWin or mutter) run
headless with XWayland as an ordinary user, in a mount and network namespace of its own with a
private /tmp, runtime folder and session bus, its X programs driven with xdotool and read with
xwininfo, and its screen read back as RGB pixels."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import zlib

from desktop import end_processes, wait_until

# The compositors refuse to run as root or want a login session of their own: everything in the
# session runs as this user, which every Debian system has.
USER_ID = 65534
SCREEN = (1024, 768)
BACKGROUND_COLOUR = "#336699"
BACKGROUND_RGB = tuple(bytes.fromhex(BACKGROUND_COLOUR[1:]))
# The Python that has the distribution's D-Bus bindings, whatever Python runs the tests.
SYSTEM_PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))


class Image:
    """A screenshot as rows of RGB bytes."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes for a {width}x{height} picture")
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def row(self, y, left=0, right=None):
        right = self.width if right is None else right
        return self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3]

    def is_uniform(self, colour):
        return self.rgb == bytes(colour) * (self.width * self.height)

    def find(self, colour):
        """The bounding box (left, top, right, bottom; the last two excluded) of the pixels of
        `colour`, or None."""
        wanted = bytes(colour)
        left, top, right, bottom = self.width, None, 0, 0
        for y in range(self.height):
            row = self.row(y)
            first = _first_pixel(row, wanted)
            if first < 0:
                continue
            top = y if top is None else top
            bottom = y + 1
            left = min(left, first)
            right = max(right, _last_pixel(row, wanted) + 1)
        return None if top is None else (left, top, right, bottom)

    def save_png(self, path, box=None):
        """Writes the picture, or the part of it in `box`, as a PNG."""
        left, top, right, bottom = box or (0, 0, self.width, self.height)
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width), min(bottom, self.height)
        rows = b"".join(b"\0" + self.row(y, left, right) for y in range(top, bottom))

        def chunk(kind, data):
            return (len(data).to_bytes(4, "big") + kind + data +
                    zlib.crc32(kind + data).to_bytes(4, "big"))

        header = (right - left).to_bytes(4, "big") + (bottom - top).to_bytes(4, "big") + \
            bytes((8, 2, 0, 0, 0))
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def _first_pixel(row, wanted):
    """The index of the first pixel of `row` equal to `wanted`, or -1: a match of its bytes
    that starts inside another pixel does not count."""
    index = row.find(wanted)
    while index >= 0 and index % 3:
        index = row.find(wanted, index + 1)
    return index // 3 if index >= 0 else -1


def _last_pixel(row, wanted):
    index = row.rfind(wanted)
    while index >= 0 and index % 3:
        index = row.rfind(wanted, 0, index + 2)
    return index // 3 if index >= 0 else -1


def read_ppm(data):
    """An Image from binary PPM (P6, 8 bits) bytes."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(match.group(1)), int(match.group(2))
    return Image(width, height, data[match.end():match.end() + width * height * 3])


def read_image(path):
    """An Image from a picture file, as the screenshot tools write them."""
    result = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"],
                            capture_output=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"cannot read {path}: {result.stderr.decode(errors='replace')}")
    return read_ppm(result.stdout)


class Session:
    """One compositor with XWayland, headless, as an ordinary user in namespaces of its own.

    Paths inside the session are under its private /tmp, which is `self.tmp` outside it.
    `self.beneath` is the settled desktop before any program of the tests shows: what lies
    beneath every window."""

    def __init__(self, compositor):
        if os.geteuid() != 0:
            raise PermissionError("a private Wayland session needs root: it makes its own "
                                  "mount and network namespace and runs the compositor as "
                                  "an ordinary user")
        self.compositor = compositor
        self.processes = []
        self.base = tempfile.mkdtemp(prefix=f"tumbo-{compositor.name}-")
        os.chmod(self.base, 0o755)
        self.tmp = os.path.join(self.base, "tmp")
        for path, mode in (("", 0o1777), (".X11-unix", 0o1777), ("bin", 0o755)):
            os.makedirs(os.path.join(self.tmp, path), exist_ok=True)
            os.chmod(os.path.join(self.tmp, path), mode)
        self.make_dir("/tmp/runtime", 0o700)
        self.make_dir("/tmp/home")
        self.env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": "/tmp/home",
                    "XDG_RUNTIME_DIR": "/tmp/runtime", "XDG_CONFIG_HOME": "/tmp/home/.config",
                    "LANG": "C.UTF-8", "USER": "nobody", "LOGNAME": "nobody",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/tmp/runtime/bus"}
        try:
            self._start_namespace()
            self.spawn(["dbus-daemon", "--session", "--nofork",
                        "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]])
            wait_until(lambda: os.path.exists(self.outside("/tmp/runtime/bus")),
                       what="the session bus")
            compositor.start(self)
            self.env["WAYLAND_DISPLAY"] = wait_until(
                self._wayland_socket, timeout=30, what=f"{compositor.name}'s Wayland socket")
            self.env["DISPLAY"] = wait_until(self._x_display, timeout=30, what="XWayland")
            compositor.ready(self)
            self.beneath = wait_until(self._settled_desktop, timeout=30, interval=0.2,
                                      what=f"{compositor.name}'s desktop to settle")
        except BaseException:
            self.close()
            raise

    # The namespaces and what runs in them.

    def _start_namespace(self):
        # The first process holds the namespaces; everything else enters them. A network
        # namespace of its own keeps XWayland's abstract X socket apart from other X servers.
        self.anchor = subprocess.Popen(
            ["unshare", "--mount", "--net", "--fork", "--", "sh", "-c",
             'mount --bind "$0" /tmp && touch /tmp/.ready && exec sleep infinity', self.tmp],
            start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(self.anchor)
        wait_until(lambda: os.path.exists(self.outside("/tmp/.ready")) or
                   self.anchor.poll() is not None, what="the private namespace")
        if self.anchor.poll() is not None:
            raise RuntimeError("could not make a private namespace: " +
                               self.anchor.stderr.read().decode(errors="replace"))

    def _inside(self, argv, cwd):
        # nsenter would open a working folder by its path outside the namespace; env changes
        # to it inside.
        return ["nsenter", f"--target={self.anchor.pid}", "--mount", "--net",
                "setpriv", f"--reuid={USER_ID}", f"--regid={USER_ID}", "--clear-groups", "--",
                "env", f"--chdir={cwd}"] + list(argv)

    def spawn(self, argv, cwd="/tmp/home", env=None, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL):
        """Starts a program in the session as its user; it ends with the session."""
        process = subprocess.Popen(self._inside(argv, cwd), env=dict(self.env, **(env or {})),
                                   start_new_session=True, stdout=stdout, stderr=stderr)
        self.processes.append(process)
        return process

    def run(self, argv, cwd="/tmp/home", env=None, check=True, timeout=30):
        """Runs a program in the session as its user and returns its result."""
        result = subprocess.run(self._inside(argv, cwd), env=dict(self.env, **(env or {})),
                                capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({result.returncode}): "
                                 f"{result.stderr.decode(errors='replace')}")
        return result

    def x(self, *argv):
        """An X utility's output on XWayland's display."""
        return self.run(list(argv), check=False).stdout.decode(errors="replace")

    def outside(self, path):
        """Where a path of the session's /tmp is seen from the tests."""
        if not path.startswith("/tmp/"):
            raise ValueError(f"{path} is not in the session's /tmp")
        return os.path.join(self.tmp, path[len("/tmp/"):])

    def make_dir(self, path, mode=0o755):
        """A folder of the session's /tmp that its user owns."""
        os.makedirs(self.outside(path), exist_ok=True)
        os.chmod(self.outside(path), mode)
        os.chown(self.outside(path), USER_ID, USER_ID)
        return path

    def give(self, path):
        """Hands a file the tests wrote in the session to its user."""
        os.chown(self.outside(path), USER_ID, USER_ID)
        return path

    def write_file(self, path, text):
        with open(self.outside(path), "w") as out:
            out.write(text)
        return self.give(path)

    def install(self, source, name=None):
        """A copy of a program in the session: its user can run it wherever the tests' tree
        is, and a copy holds none of the file capabilities a container's bounding set would
        refuse."""
        target = os.path.join("/tmp/bin", name or os.path.basename(source))
        shutil.copyfile(source, self.outside(target))
        os.chmod(self.outside(target), 0o755)
        return target

    def _wayland_socket(self):
        names = [name for name in os.listdir(self.outside("/tmp/runtime"))
                 if re.fullmatch(r"wayland-\d+", name)]
        return sorted(names)[0] if names else None

    def _x_display(self):
        sockets = sorted(name for name in os.listdir(self.outside("/tmp/.X11-unix"))
                         if re.fullmatch(r"X\d+", name))
        if not sockets:
            return None
        display = ":" + sockets[0][1:]
        self.env.update(self.compositor.x_authority(self))
        answer = self.run(["xdpyinfo"], env={"DISPLAY": display}, check=False, timeout=20)
        return display if answer.returncode == 0 else None

    def _settled_desktop(self):
        shot = self.screenshot()
        if self.compositor.background is not None:
            return shot if shot.is_uniform(self.compositor.background) else None
        previous, self._previous = getattr(self, "_previous", None), shot
        if shot.is_uniform((0, 0, 0)) or previous is None or previous.rgb != shot.rgb:
            return None
        return shot

    def _strays(self):
        """Processes in the session's mount namespace that the tests did not start themselves:
        what the compositor or the bus started in a session of its own."""
        try:
            namespace = os.readlink(f"/proc/{self.anchor.pid}/ns/mnt")
        except (AttributeError, OSError):
            return []
        started = {process.pid for process in self.processes}
        strays = []
        for name in os.listdir("/proc"):
            if name.isdigit() and int(name) not in started:
                try:
                    if os.readlink(f"/proc/{name}/ns/mnt") == namespace:
                        strays.append(int(name))
                except OSError:
                    pass
        return strays

    def close(self):
        for pid in self._strays():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        end_processes(self.processes)
        self.processes = []
        shutil.rmtree(self.base, ignore_errors=True)

    # The programs of the tests.

    def start_program(self, program, folder):
        """Starts a program in a folder of the session as the session starts its programs;
        its stderr goes to the folder's file `.stderr`."""
        binary = self.install(program)
        with open(self.outside(os.path.join(folder, ".stderr")), "wb") as log:
            return self.spawn([binary], cwd=folder, env={"XDG_SESSION_TYPE": "wayland"},
                              stderr=log)

    def x_position(self, name):
        """Where XWayland has the viewable window of this name, from xwininfo, or None."""
        ids = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").split()
        if not ids:
            return None
        info = self.x("xwininfo", "-id", ids[0])
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
        return (int(x.group(1)), int(y.group(1))) if x and y else None

    def drag(self, start, end, steps=8):
        """A drag with the left button, through XWayland's test input."""
        self.x("xdotool", "mousemove", str(start[0]), str(start[1]))
        self.x("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            self.x("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                   str(start[1] + (end[1] - start[1]) * i // steps))
        self.x("xdotool", "mouseup", "1")

    def screenshot(self):
        return self.compositor.screenshot(self)


class Compositor:
    """What a compositor does its own way: start, draw a background, read the screen."""

    name = None
    binary = None
    # The colour it is told to fill the desktop with, or None when it draws one of its own.
    background = BACKGROUND_RGB
    # Whether XWayland's window positions are where the windows are on screen.
    x_positions_on_screen = True
    # Whether XWayland takes test input (XTEST) there.
    takes_test_input = True

    def start(self, session):
        raise NotImplementedError

    def ready(self, session):
        """Called once XWayland answers."""

    def x_authority(self, session):
        """What an X client needs in its environment to be let in."""
        return {}

    def screenshot(self, session):
        raise NotImplementedError


class Sway(Compositor):
    name = "sway"
    binary = "sway"

    def start(self, session):
        config = session.write_file("/tmp/home/sway.conf", "\n".join((
            f"output * bg {BACKGROUND_COLOUR} solid_color",
            f"output * mode {SCREEN[0]}x{SCREEN[1]}",
            "xwayland enable", "")))
        session.spawn(["sway", "--config", config],
                      env={"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                           "WLR_LIBINPUT_NO_DEVICES": "1"})

    def screenshot(self, session):
        return read_ppm(session.run(["grim", "-t", "ppm", "-"]).stdout)


class Weston(Compositor):
    name = "weston"
    binary = "weston"
    # Its X window manager keeps each window's frame at the origin of XWayland's root window,
    # wherever its shell shows the window.
    x_positions_on_screen = False
    # Headless, it has no seat, and XWayland 22 crashes on a test button press.
    takes_test_input = False

    def start(self, session):
        config = session.write_file("/tmp/home/weston.ini", "\n".join((
            "[core]", "xwayland=true", "",
            "[shell]", "background-color=0xff" + BACKGROUND_COLOUR[1:], "panel-position=none",
            "locking=false", "")))
        # The screenshooter answers only a compositor started with --debug.
        session.spawn(["weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                       "--debug", f"--width={SCREEN[0]}", f"--height={SCREEN[1]}",
                       f"--config={config}", "--socket=wayland-1", "--idle-time=0"])

    def screenshot(self, session):
        # It writes a file named by the time in the current folder: one of its own each time.
        folder = session.make_dir("/tmp/screenshot")
        try:
            session.run(["weston-screenshooter"], cwd=folder)
            names = os.listdir(session.outside(folder))
            if len(names) != 1:
                raise AssertionError(f"weston-screenshooter wrote {names}")
            return read_image(os.path.join(session.outside(folder), names[0]))
        finally:
            shutil.rmtree(session.outside(folder), ignore_errors=True)


class KWin(Compositor):
    name = "kwin"
    binary = "kwin_wayland"

    def start(self, session):
        kwin = session.install("/usr/bin/kwin_wayland")
        session.spawn([kwin, "--virtual", "--xwayland", "--no-lockscreen",
                       "--no-global-shortcuts", "--socket=wayland-1",
                       f"--width={SCREEN[0]}", f"--height={SCREEN[1]}"],
                      env={"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"})

    def ready(self, session):
        # KWin draws no desktop of its own; swaybg is a layer-shell background it shows.
        session.spawn(["swaybg", "--color", BACKGROUND_COLOUR])
        self.reader = session.install(os.path.join(HERE, "screen_reader.py"))

    def screenshot(self, session):
        return read_ppm(session.run([SYSTEM_PYTHON, self.reader, "kwin-screenshot"]).stdout)


class Mutter(Compositor):
    name = "mutter"
    binary = "mutter"
    # Without a shell it draws its own desktop: a shaded blue.
    background = None

    def start(self, session):
        # The screen is read through a screen cast, which mutter streams into PipeWire.
        session.spawn(["pipewire"])
        wait_until(lambda: os.path.exists(session.outside("/tmp/runtime/pipewire-0")),
                   what="PipeWire")
        session.spawn(["wireplumber"])
        session.spawn(["mutter", "--wayland", "--headless", "--wayland-display=wayland-1",
                       f"--virtual-monitor={SCREEN[0]}x{SCREEN[1]}"])

    def x_authority(self, session):
        # Mutter's XWayland lets in only clients that show the cookie mutter wrote.
        names = [name for name in os.listdir(session.outside("/tmp/runtime"))
                 if name.startswith(".mutter-Xwaylandauth.")]
        return {"XAUTHORITY": "/tmp/runtime/" + names[0]} if names else {}

    def ready(self, session):
        reader = session.install(os.path.join(HERE, "screen_reader.py"))
        cast = session.spawn([SYSTEM_PYTHON, reader, "mutter-screen-cast"],
                             stdout=subprocess.PIPE)
        ready, _, _ = select.select([cast.stdout], [], [], 30)
        line = cast.stdout.readline().decode().strip() if ready else ""
        if not line.isdigit():
            raise AssertionError(f"mutter's screen cast did not start: {line!r}")
        self.node = line

    def screenshot(self, session):
        frame = "/tmp/home/frame.rgb"
        session.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={self.node}",
                     "num-buffers=1", "!", "videoconvert", "!",
                     f"video/x-raw,format=RGB,width={SCREEN[0]},height={SCREEN[1]}", "!",
                     "filesink", f"location={frame}"])
        with open(session.outside(frame), "rb") as data:
            return Image(SCREEN[0], SCREEN[1], data.read())
