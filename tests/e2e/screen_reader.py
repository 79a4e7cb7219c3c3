"""The D-Bus side of reading a compositor's screen, run inside a Wayland session by the system's
Python, which has the distribution's D-Bus bindings whatever Python runs the tests.

  screen_reader.py kwin-screenshot      writes KWin's screen to stdout as PPM
  screen_reader.py mutter-screen-cast   starts a screen cast of mutter's monitor, prints its
                                        PipeWire node and keeps it going until killed
"""

import os
import sys

# QImage formats KWin hands out for a screen: 32-bit pixels that hold B, G, R and A in memory.
QIMAGE_RGB32_FORMATS = (4, 5, 6)


def kwin_screenshot():
    import dbus  # pylint: disable=import-outside-toplevel

    screenshot = dbus.Interface(dbus.SessionBus().get_object(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    info = screenshot.CaptureActiveScreen({"include-cursor": False, "native-resolution": True},
                                          dbus.types.UnixFd(write_end))
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    if int(info["format"]) not in QIMAGE_RGB32_FORMATS:
        raise SystemExit(f"unexpected image format {int(info['format'])}")
    rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]
    sys.stdout.buffer.write(f"P6 {width} {height} 255\n".encode() + bytes(rgb))


def mutter_screen_cast():
    from gi.repository import Gio, GLib  # pylint: disable=import-outside-toplevel

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, arguments, reply="()"):
        return bus.call_sync("org.gnome.Mutter.ScreenCast", path, interface, method, arguments,
                             GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10000,
                             None).unpack()

    session = call("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                   "CreateSession", GLib.Variant("(a{sv})", ({},)), "(o)")[0]
    # Cursor mode 0: the pointer is not drawn into the picture.
    stream = call(session, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                  GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 0)})),
                  "(o)")[0]

    def added(_connection, _sender, _path, _interface, _signal, parameters):
        print(parameters.unpack()[0], flush=True)

    bus.signal_subscribe(None, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded",
                         stream, None, Gio.DBusSignalFlags.NONE, added)
    call(session, "org.gnome.Mutter.ScreenCast.Session", "Start", None)
    # The cast lasts as long as this connection to the bus.
    GLib.MainLoop().run()


COMMANDS = {"kwin-screenshot": kwin_screenshot, "mutter-screen-cast": mutter_screen_cast}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in COMMANDS:
        raise SystemExit(__doc__)
    COMMANDS[sys.argv[1]]()
