#pragma once

#include <cstddef>
#include <optional>

class QImage;
class QRegion;
class QWindow;

namespace platform {

// EWMH window state the toolkit does not expose. Every call does nothing off X11.
namespace x11 {

// Keeps the window out of taskbars and pagers. Qt rewrites _NET_WM_STATE whenever it shows a
// window, so this is sent again after every show.
void skipTaskbarAndPager(QWindow *window);

// Puts the window on every workspace: sticky, and on the all-desktops index. Qt rewrites both on
// show as it does _NET_WM_STATE, so this too is sent again after every show.
void showOnAllDesktops(QWindow *window);

// Adds or removes the "above other windows" state without unmapping, moving or resizing.
void setAbove(QWindow *window, bool above);

bool isX11();

// Sets the window's outline on the X server in one request, without the toolkit's own mask: the
// toolkit would clip every later paint and flush to the outline, a rectangle at a time. Returns
// false off X11.
bool setShape(QWindow *window, const QRegion &shape);

// Copies `frame` (Format_RGB32) to the window's top-left corner on the X server, without the
// toolkit's backing store, whose shared-memory flush waits for the server before every next
// paint. Returns false, drawing nothing, off X11 or when the window's pixels are not 32-bit
// true colour.
bool putFrame(QWindow *window, const QImage &frame);

// The most rectangles one window shape request can carry on this display; none off X11. A
// longer request would make the X server drop the connection.
std::optional<std::size_t> maxShapeRectangles();

} // namespace x11
} // namespace platform
