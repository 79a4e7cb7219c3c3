#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class QByteArray;
class QImage;
class QPoint;
class QRect;
class QRegion;
class QWindow;

namespace platform {

// EWMH window state the toolkit does not expose. Every call does nothing off X11.
namespace x11 {

// Keeps the window out of taskbars and pagers, puts it on every workspace (sticky, and on the
// all-desktops index) and above other windows or not, in one read of its state and no round trip
// for names. Qt rewrites _NET_WM_STATE and _NET_WM_DESKTOP whenever it shows a window, so this is
// sent again after every show.
void applyPetState(QWindow *window, bool above);

// Learns what a change of the window's state needs to know (the names, the root), so that the
// change itself waits on the server once: a window being mapped shares the server with its
// window manager's work.
void prepareStateChanges(QWindow *window);

// Adds or removes the "above other windows" state without unmapping, moving or resizing.
void setAbove(QWindow *window, bool above);

bool isX11();

// Sets the window's outline on the X server in one request, without the toolkit's own mask: the
// toolkit would clip every later paint and flush to the outline, a rectangle at a time. Returns
// false off X11.
bool setShape(QWindow *window, const QRegion &shape);

// The depth of the window's pixels when the X server takes a frame for it as it is (see
// requests::frameDepth); 0 off X11 or for any other visual.
std::uint8_t frameDepth(QWindow *window);

// Copies the part `area` of `frame`, placed at the window's top-left corner, to the X server
// without the toolkit's backing store, whose shared-memory flush waits for the server before
// every next paint. Returns false, drawing nothing, off X11 or when the frame is not in the form
// that `depth`, the window's frameDepth(), takes.
bool putFrame(QWindow *window, std::uint8_t depth, const QImage &frame, const QRect &area);

// Where the X server has the window's top-left corner, in its pixels; none off X11. A window
// manager that ignores a move (as sway does for a floating window) sends no notice of it, so the
// toolkit's own idea of the position may be one the window never reached. None while the
// window is not viewable, when the server's place may be one the window manager has yet to move.
std::optional<QPoint> windowPosition(QWindow *window);

// Whether the toolkit's native event (`eventType`, `message`) tells of a window manager taking
// the screen or `window`: the window's parent changed (a reparenting manager took it in or let it
// go), or the root window's _NET_SUPPORTING_WM_CHECK did (a manager started). A new manager
// reads the window's state afresh and may keep little of what the last one set.
bool isWindowManagerChange(const QByteArray &eventType, const void *message, QWindow *window);

// Asks for the window at `position` on the X server, also where the toolkit believes it is there.
void moveTo(QWindow *window, const QPoint &position);

// Whether the toolkit's connection hears of the window's pixels being uncovered (Expose events).
// Each grown outline uncovers some: where the server paints them itself, from the window's
// background, hearing of them would wake two of the toolkit's threads a frame for nothing.
void selectExposures(QWindow *window, bool select);

// Whether the X server can give a window an outline; true off X11, where the toolkit does it.
bool hasShapeExtension();

// Whether the display is XWayland's: a Wayland compositor shows an X window's whole buffer
// whatever its outline, so only transparent pixels are cut out there.
bool isXWayland();

// The most rectangles one window shape request can carry on this display; none off X11. A
// longer request would make the X server drop the connection.
std::optional<std::size_t> maxShapeRectangles();

} // namespace x11
} // namespace platform
