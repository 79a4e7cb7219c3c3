"""A desktop notification service for the tests: it owns org.freedesktop.Notifications on the
session bus it is started on and appends each notification's summary and body, as one JSON line,
to the file it is given.

    python3 fake_notifier.py LOG
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.next_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        # pylint: disable=invalid-name,too-many-arguments,unused-argument
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(json.dumps({"app": str(app_name), "summary": str(summary),
                                  "body": str(body)}, ensure_ascii=False) + "\n")
        self.next_id += 1
        return dbus.UInt32(self.next_id)

    @dbus.service.method(INTERFACE, out_signature="as")
    def GetCapabilities(self):  # pylint: disable=invalid-name
        return ["body"]

    @dbus.service.method(INTERFACE, out_signature="ssss")
    def GetServerInformation(self):  # pylint: disable=invalid-name
        return ("tumbo-tests", "tumbo", "1", "1.2")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus)  # noqa: F841  (kept while the loop runs)
    Notifications(bus, sys.argv[1])
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
