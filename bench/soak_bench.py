#!/usr/bin/env python3
"""Soak figures on a real X server: the resident memory of the program and of the X server (Xvfb)
while a picture plays for minutes and over many picture switches. After a warm-up, the program's
memory must not grow: a growth over 1 MB is printed as a FAILURE line and the script exits with
status 1; otherwise each run ends with an OK line.

    python3 bench/soak_bench.py [--mode small|large|switches|all] [--minutes 10]
                                [--warm-up 1] [--switches 1000]

Modes, run in this order by `all` (the default):
  small     a 300x300 picture of 30 frames at 20 ms (50 fps) whose outline changes every frame:
            its frames fit the budget the X server keeps for a picture, so after the first loop
            each frame is a copy on the server and a new outline.
  large     a 1000x1000 picture of 60 frames at 20 ms, mostly too big for that budget: most
            frames are sent as pixels every time.
  switches  double clicks among three small pictures (warm-up: the first 50 switches).
--minutes is the time measured after the --warm-up, for each play; the figures are printed every
minute. A short look takes a few minutes:

    python3 bench/soak_bench.py --mode small --minutes 2 --warm-up 0.5

The program is the build's tumbo (TUMBO_BUILD_DIR, default build/).
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))

from desktop import (TUMBO, Desktop, figure, memory_mb, stripes, wait_until,  # noqa: E402
                     write_gif, write_rows_gif)
from tumbo_case import KEY  # noqa: E402

GREEN = (40, 160, 60)
# More than this growth of the program's resident memory after the warm-up is a leak.
GROWTH_LIMIT_MB = 1.0


def pet(desktop):
    def find():
        ids = desktop.x("xdotool", "search", "--onlyvisible", "--name", "^Tumbo$").split()
        return ids[0] if ids else None
    return wait_until(find, timeout=30, what="the pet")


def x_server(desktop):
    return next(process for process in desktop.processes if process.args[0] == "Xvfb")


class ServerPixmaps:
    """The bytes of pixmaps the X server holds for the clients of one process, through the
    X-Resource extension: it shows whether the program's frames are kept on the server."""

    class ClientQuery(ctypes.Structure):
        _fields_ = [("client", ctypes.c_uint32), ("mask", ctypes.c_uint32)]

    class Value(ctypes.Structure):
        _fields_ = [("query", ctypes.c_uint32 * 2), ("length", ctypes.c_uint32)]

    class ValueIterator(ctypes.Structure):
        _fields_ = [("data", ctypes.c_void_p), ("rem", ctypes.c_int), ("index", ctypes.c_int)]

    class PixmapBytes(ctypes.Structure):
        _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8),
                    ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32),
                    ("bytes", ctypes.c_uint32), ("bytes_overflow", ctypes.c_uint32)]

    LOCAL_CLIENT_PID = 2

    def __init__(self, display):
        self.conn = None
        try:
            xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
            self.res = ctypes.CDLL(ctypes.util.find_library("xcb-res") or "libxcb-res.so.0")
        except OSError:
            return
        self.xcb = xcb
        xcb.xcb_connect.restype = ctypes.c_void_p
        xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        libc = ctypes.CDLL(None)
        self.free = libc.free
        self.free.argtypes = [ctypes.c_void_p]
        res = self.res
        res.xcb_res_query_client_ids.restype = ctypes.c_uint
        res.xcb_res_query_client_ids.argtypes = [ctypes.c_void_p, ctypes.c_uint32,
                                                 ctypes.POINTER(self.ClientQuery)]
        res.xcb_res_query_client_ids_reply.restype = ctypes.c_void_p
        res.xcb_res_query_client_ids_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                                       ctypes.c_void_p]
        res.xcb_res_query_client_ids_ids_iterator.restype = self.ValueIterator
        res.xcb_res_query_client_ids_ids_iterator.argtypes = [ctypes.c_void_p]
        res.xcb_res_client_id_value_next.argtypes = [ctypes.POINTER(self.ValueIterator)]
        res.xcb_res_client_id_value_value.restype = ctypes.POINTER(ctypes.c_uint32)
        res.xcb_res_client_id_value_value.argtypes = [ctypes.c_void_p]
        res.xcb_res_query_client_pixmap_bytes.restype = ctypes.c_uint
        res.xcb_res_query_client_pixmap_bytes.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        res.xcb_res_query_client_pixmap_bytes_reply.restype = ctypes.POINTER(self.PixmapBytes)
        res.xcb_res_query_client_pixmap_bytes_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                                                ctypes.c_void_p]
        conn = xcb.xcb_connect(display.encode(), None)
        if conn and xcb.xcb_connection_has_error(conn) == 0:
            self.conn = conn
        elif conn:
            xcb.xcb_disconnect(conn)

    def close(self):
        if self.conn:
            self.xcb.xcb_disconnect(self.conn)
            self.conn = None

    def clients_of(self, pid):
        """The resource bases of the clients that process `pid` has connected."""
        query = self.ClientQuery(0, self.LOCAL_CLIENT_PID)  # client 0: every client
        cookie = self.res.xcb_res_query_client_ids(self.conn, 1, ctypes.byref(query))
        reply = self.res.xcb_res_query_client_ids_reply(self.conn, cookie, None)
        if not reply:
            return []
        bases = []
        iterator = self.res.xcb_res_query_client_ids_ids_iterator(reply)
        while iterator.rem > 0:
            value = ctypes.cast(iterator.data, ctypes.POINTER(self.Value)).contents
            if value.length >= 4 and \
                    self.res.xcb_res_client_id_value_value(iterator.data)[0] == pid:
                bases.append(value.query[0])
            self.res.xcb_res_client_id_value_next(ctypes.byref(iterator))
        self.free(reply)
        return bases

    def mb(self, pid):
        """Megabytes of pixmaps held for process `pid`, or None without the extension."""
        if not self.conn:
            return None
        total = 0
        for base in self.clients_of(pid):
            cookie = self.res.xcb_res_query_client_pixmap_bytes(self.conn, base)
            reply = self.res.xcb_res_query_client_pixmap_bytes_reply(self.conn, cookie, None)
            if reply:
                total += reply.contents.bytes + (reply.contents.bytes_overflow << 32)
                self.free(reply)
        return total / (1 << 20)


def write_outline_gif(path, side, frames, delay):
    """A figure that breathes: an ellipse whose two radii swing out of step, with a square eye
    cut out that walks across it, so that every frame has an outline of its own."""
    def row(y, i):
        phase = 2 * math.pi * i / frames
        rx = side * (0.32 + 0.1 * math.sin(phase))
        ry = side * (0.32 + 0.1 * math.cos(phase))
        dy = (y + 0.5 - side / 2) / ry
        if abs(dy) >= 1:
            return bytes(KEY) * side
        half = rx * math.sqrt(1 - dy * dy)
        left, right = round(side / 2 - half), round(side / 2 + half)
        line = bytearray(bytes(KEY) * left + bytes(GREEN) * (right - left) +
                         bytes(KEY) * (side - right))
        eye = side // 12
        if side * 0.4 <= y < side * 0.4 + eye:
            x = side // 4 + i * side // (2 * frames)
            line[x * 3:(x + eye) * 3] = bytes(KEY) * eye
        return bytes(line)
    write_rows_gif(path, side, side, frames, row, delay)


def verdict(label, program_growth, server_growth, alive=True):
    """Prints the closing line of one run; True when it is a failure."""
    if not alive:
        print(f"FAILURE: {label}: the program ended during the run")
        return True
    word = "FAILURE" if program_growth > GROWTH_LIMIT_MB else "OK"
    print(f"{word}: {label}: the program's resident memory grew {program_growth:+.1f} MB after "
          f"the warm-up (limit {GROWTH_LIMIT_MB:.0f} MB); the X server's "
          f"{server_growth:+.1f} MB", flush=True)
    return word == "FAILURE"


def play(desktop, workdir, label, minutes, warm_up):
    """Plays the picture of `workdir` and prints both memories every minute after the warm-up."""
    server = x_server(desktop).pid
    pixmaps = ServerPixmaps(desktop.display)
    process = desktop.spawn([TUMBO], cwd=workdir)
    try:
        pet(desktop)
        time.sleep(warm_up * 60)
        if process.poll() is not None:
            return verdict(label, 0, 0, alive=False)
        start = (memory_mb(process.pid), memory_mb(server))
        kept = pixmaps.mb(process.pid)
        kept = "unknown (no X-Resource)" if kept is None else f"{kept:.1f} MB"
        print(f"{label}, after a {warm_up:g} min warm-up: program {start[0]:.1f} MB, X server "
              f"{start[1]:.1f} MB resident; pixmaps the server holds for the program: {kept}",
              flush=True)
        began = time.monotonic()
        end_at = began + minutes * 60
        now = (start[0], start[1])
        while time.monotonic() < end_at:
            time.sleep(min(60, max(0.0, end_at - time.monotonic())))
            if process.poll() is not None:
                return verdict(label, 0, 0, alive=False)
            now = (memory_mb(process.pid), memory_mb(server))
            print(f"  {(time.monotonic() - began) / 60:4.1f} min: program {now[0]:.1f} MB "
                  f"({now[0] - start[0]:+.1f}), X server {now[1]:.1f} MB "
                  f"({now[1] - start[1]:+.1f})", flush=True)
        return verdict(label, now[0] - start[0], now[1] - start[1])
    finally:
        pixmaps.close()
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)


def small_play(desktop, workdir, minutes, warm_up):
    write_outline_gif(os.path.join(workdir, "small.gif"), 300, 30, 2)
    return play(desktop, workdir, "play 300x300x30, a new outline each frame, at 50 fps",
                minutes, warm_up)


def large_play(desktop, workdir, minutes, warm_up):
    write_rows_gif(os.path.join(workdir, "big.gif"), 1000, 1000, 60,
                   stripes(1000, KEY, GREEN), delay=2)
    return play(desktop, workdir, "play 1000x1000x60 at 50 fps", minutes, warm_up)


def switches(desktop, workdir, count):
    for name, colour, cut in (("a.gif", (200, 40, 40), lambda x, y: y < 50),
                              ("b.gif", GREEN, lambda x, y: x < 50),
                              ("c.gif", (40, 40, 200), lambda x, y: (x + y) % 20 < 5)):
        write_gif(os.path.join(workdir, name), [figure(100, 100, KEY, colour, cut)] * 3, 2)
    server = x_server(desktop).pid
    before = memory_mb(server)
    pixmaps = ServerPixmaps(desktop.display)
    process = desktop.spawn([TUMBO], cwd=workdir)
    window = pet(desktop)
    geometry = desktop.x("xwininfo", "-id", window)
    x = int(geometry.split("Absolute upper-left X:")[1].split()[0]) + 75
    y = int(geometry.split("Absolute upper-left Y:")[1].split()[0]) + 75
    desktop.move_mouse(x, y)
    warm = min(50, max(1, count // 2))
    readings = {}
    for i in range(count):
        # Spaced past the double-click time, so each pair is one double click.
        desktop.x("xdotool", "click", "--repeat", "2", "--delay", "40", "1")
        time.sleep(0.45)
        if i + 1 in (warm, count):
            readings[i + 1] = (memory_mb(process.pid), memory_mb(server),
                               pixmaps.mb(process.pid))
    alive = process.poll() is None
    if alive:
        process.terminate()
        process.wait(timeout=10)
    # The server frees a client's resources as its connection closes: this is what stays.
    after_quit = memory_mb(server)
    pixmaps.close()
    with open(os.path.join(workdir, "config.ini"), "rb") as record:
        slot = struct.unpack("<iii", record.read().replace(b"\r\n", b"\n")[:12])[2]
    if slot != count % 3:
        print(f"warning: the saved picture is {slot}, not {count % 3}: some clicks were missed")
    start, end = readings[warm], readings[count]
    def held(reading):
        return "unknown" if reading[2] is None else f"{reading[2]:.2f} MB"
    print(f"{count} double-click switches among three pictures: program {start[0]:.1f} MB after "
          f"{warm}, {end[0]:.1f} MB after {count}; X server {before:.1f} MB before the program, "
          f"{start[1]:.1f} MB after {warm}, {end[1]:.1f} MB after {count}, {after_quit:.1f} MB "
          f"after it ended; pixmaps the server holds for the program: {held(start)} after "
          f"{warm}, {held(end)} after {count}", flush=True)
    return verdict(f"{count} switches", end[0] - start[0], end[1] - start[1], alive)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mode", choices=("small", "large", "switches", "all"), default="all")
    parser.add_argument("--minutes", type=float, default=10,
                        help="minutes measured after the warm-up, for each play")
    parser.add_argument("--warm-up", type=float, default=1, help="minutes before the first figure")
    parser.add_argument("--switches", type=int, default=1000)
    args = parser.parse_args()
    if args.switches < 2:
        parser.error("--switches needs at least 2: a warm-up and an end")
    runs = {"small": lambda d, w: small_play(d, w, args.minutes, args.warm_up),
            "large": lambda d, w: large_play(d, w, args.minutes, args.warm_up),
            "switches": lambda d, w: switches(d, w, args.switches)}
    chosen = list(runs) if args.mode == "all" else [args.mode]
    failures = 0
    for mode in chosen:
        # A desktop of its own for each run, so the X server's figures are this run's alone.
        desktop = Desktop()
        workdir = tempfile.mkdtemp(prefix="tumbo-soak-")
        try:
            failures += runs[mode](desktop, workdir)
        finally:
            desktop.close()
            shutil.rmtree(workdir, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
