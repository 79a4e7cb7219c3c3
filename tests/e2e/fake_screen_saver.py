"""A screen saver for the tests: it owns org.freedesktop.ScreenSaver on the session bus it is
started on and says ActiveChanged(true) on SIGUSR1 and ActiveChanged(false) on SIGUSR2, as a
desktop's locker does when it starts and ends.

    python3 fake_screen_saver.py
"""

import signal

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.ScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")

    @dbus.service.signal(INTERFACE, signature="b")
    def ActiveChanged(self, active):  # pylint: disable=invalid-name
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus)  # noqa: F841  (kept while the loop runs)
    saver = ScreenSaver(bus)
    for number, active in ((signal.SIGUSR1, True), (signal.SIGUSR2, False)):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number,
                             lambda active=active: saver.ActiveChanged(active) or True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
