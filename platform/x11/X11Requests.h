#pragma once

#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

class QImage;
class QRect;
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

// The window's bounding outline, in one ShapeRectangles request; with `unite`, the outline it
// had and `shape` together.
void setShape(xcb_connection_t *conn, xcb_window_t window, const QRegion &shape,
              bool unite = false);

// The depth of `window`'s pixels when the server takes a frame for it as it is: 24 for 32-bit
// pixels of 8-bit red, green and blue (Format_RGB32), 32 for the same with alpha
// (Format_ARGB32_Premultiplied). 0 for any other visual. One round trip.
std::uint8_t frameDepth(xcb_connection_t *conn, xcb_window_t window);

// True when `frame` is in the form a drawable of `depth` takes as it is.
bool takesFrame(const QImage &frame, std::uint8_t depth);

// Copies the part `area` of `frame` to the same place in `drawable`, of `depth`, with `gc`, in
// strips of at most a quarter of the longest request, so none is refused whatever the server's
// limit. False, sending nothing, when the frame is not in the drawable's form or one row alone is
// longer than that.
bool putArea(xcb_connection_t *conn, xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth,
             const QImage &frame, const QRect &area);

} // namespace platform::x11::requests
