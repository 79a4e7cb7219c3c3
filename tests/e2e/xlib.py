"""The few Xlib calls the X utilities do not make: a window's shape rectangles, the owner of a
selection, the requests clients send to the window manager, drawing into another client's window
and reading a pixel of the screen, through ctypes."""

import array
import ctypes
import ctypes.util


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetSelectionOwner.restype = ctypes.c_ulong
_x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
SHAPE_BOUNDING = 0


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XGetImage.restype = ctypes.c_void_p
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XGetPixel.restype = ctypes.c_ulong
_x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.c_void_p]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.POINTER(XEvent)]


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage, as far as a grab's pixels need."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
CLIENT_MESSAGE = 33

_x11.XCreateGC.restype = ctypes.c_void_p
_x11.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
_x11.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
_x11.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                                ctypes.c_int, ctypes.c_uint, ctypes.c_uint]


class Display:
    def __init__(self, name):
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")

    def close(self):
        _x11.XCloseDisplay(self.handle)

    def shape_rectangles(self, window):
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = _xext.XShapeGetRectangles(self.handle, window, SHAPE_BOUNDING,
                                          ctypes.byref(count), ctypes.byref(ordering))
        result = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height)
                  for i in range(count.value)]
        if rects:
            _x11.XFree(rects)
        return result

    def screen_pixel(self, x, y):
        """The pixel on screen at (x, y) as (red, green, blue), read at once: fast enough to
        follow frames as they change."""
        image = _x11.XGetImage(self.handle, _x11.XDefaultRootWindow(self.handle), x, y, 1, 1,
                               ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError(f"cannot read the screen at ({x}, {y})")
        value = _x11.XGetPixel(image, 0, 0)
        _x11.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def grab(self, x, y, width, height):
        """The screen's pixels in a rectangle as 32-bit values 0x..RRGGBB (the top byte is padding), row by row, read in
        one request: fast enough to be taken many times a second."""
        pointer = _x11.XGetImage(self.handle, _x11.XDefaultRootWindow(self.handle), x, y, width,
                                 height, ALL_PLANES, Z_PIXMAP)
        if not pointer:
            raise RuntimeError(f"cannot read the screen at ({x}, {y}) {width}x{height}")
        try:
            image = ctypes.cast(pointer, ctypes.POINTER(XImage)).contents
            if image.bits_per_pixel != 32:
                raise RuntimeError(f"a grab of {image.bits_per_pixel} bits a pixel")
            stride = image.bytes_per_line
            raw = ctypes.string_at(image.data, stride * height)
        finally:
            _x11.XDestroyImage(pointer)
        rows = b"".join(raw[row * stride:row * stride + width * 4] for row in range(height))
        return array.array("I", rows)

    def selection_owner(self, name):
        return _x11.XGetSelectionOwner(self.handle, _x11.XInternAtom(self.handle, name.encode(), 0))

    def fill_rectangle(self, window, x, y, width, height, rgb):
        """Draws into `window` from this connection, as any client may: the owner of the window
        is not told, since drawing causes no Expose event."""
        gc = _x11.XCreateGC(self.handle, window, 0, None)
        _x11.XSetForeground(self.handle, gc, (rgb[0] << 16) | (rgb[1] << 8) | rgb[2])
        _x11.XFillRectangle(self.handle, window, gc, x, y, width, height)
        _x11.XFreeGC(self.handle, gc)
        _x11.XSync(self.handle, 0)

    def atom(self, name):
        return _x11.XInternAtom(self.handle, name.encode(), 0)

    def watch_root_messages(self):
        """From now on, keeps the client messages sent to the root window (EWMH requests)."""
        _x11.XSelectInput(self.handle, _x11.XDefaultRootWindow(self.handle),
                          SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XSync(self.handle, 0)

    def root_messages(self):
        """The client messages received since the last call: (window, type atom, data)."""
        _x11.XSync(self.handle, 0)
        messages = []
        event = XEvent()
        while _x11.XPending(self.handle):
            _x11.XNextEvent(self.handle, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE:
                m = event.xclient
                messages.append((m.window, m.message_type, [d & 0xFFFFFFFF for d in m.data]))
        return messages

    def close_window(self, window):
        """Asks the window's owner to close it (WM_DELETE_WINDOW), as a window manager's close
        button does: the program ends as from its own close, not killed."""
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        _x11.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        _x11.XSync(self.handle, 0)
