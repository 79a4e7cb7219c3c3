#pragma once

#include <vector>
#include <xcb/xcb.h>

class QImage;
class QRegion;

namespace platform::x11 {

// The toolkit's connection while it works; none off X11 or once the server has gone away, when the
// toolkit is about to end the program and nothing more must be written.
xcb_connection_t *toolkitConnection();

} // namespace platform::x11

// The requests that carry the pet window's outline and pixels, on whichever connection sends them.
namespace platform::x11::requests {

// The region's rectangles as the server takes them, in the region's own banded order.
std::vector<xcb_rectangle_t> rectangles(const QRegion &region);

// The window's bounding outline, in one ShapeRectangles request.
void setShape(xcb_connection_t *conn, xcb_window_t window, const QRegion &shape);

// True when the server takes `frame` as it is: 32-bit pixels of 24-bit true colour.
bool takesFrame(xcb_connection_t *conn, const QImage &frame);

// Copies `frame` (Format_RGB32) to the window's top-left corner with `gc`, in strips of at most a
// quarter of the longest request, so none is refused whatever the server's limit. False, sending
// nothing, when one row alone is longer than that.
bool putFrame(xcb_connection_t *conn, xcb_window_t window, xcb_gcontext_t gc, const QImage &frame);
// The same for the rows from `top` to `bottom` of `frame` only.
bool putRows(xcb_connection_t *conn, xcb_window_t window, xcb_gcontext_t gc, const QImage &frame,
             int top, int bottom);

} // namespace platform::x11::requests
