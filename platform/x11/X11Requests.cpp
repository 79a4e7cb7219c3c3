/*
 * Turns regions and frames into X requests on a connection the caller supplies, and leaves
 * flushing to that caller. frameDepth() comes first in the path of a frame: the depth it returns
 * picks the one image format takesFrame() accepts, and putArea() relies on that match to send the
 * frame's bytes without converting a pixel. setShape() stands apart and needs only rectangles().
 * Nothing is kept between calls.
 */
#include "X11Requests.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <xcb/shape.h>

namespace platform::x11::requests {

std::vector<xcb_rectangle_t> rectangles(const QRegion &region)
{
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    // The protocol's rectangles have 16-bit fields and the casts keep only the low 16 bits, so
    // coordinates must lie within -32768 to 32767: an x of 40000 would arrive as -25536.
    for (const QRect &r : region)
        rects.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                         static_cast<std::uint16_t>(r.width()),
                         static_cast<std::uint16_t>(r.height())});
    return rects;
}

void setShape(xcb_connection_t *conn, xcb_window_t window, const QRegion &shape, bool unite)
{
    const std::vector<xcb_rectangle_t> rects = rectangles(shape);
    // The ordering is a promise to the server, which may reject the request if the list breaks it;
    // QRegion already iterates in that order. An empty region set this way leaves the window with
    // no visible area, while an empty one united changes nothing.
    xcb_shape_rectangles(conn, unite ? XCB_SHAPE_SO_UNION : XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                         static_cast<std::uint32_t>(rects.size()), rects.data());
}

std::uint8_t frameDepth(xcb_connection_t *conn, xcb_window_t window)
{
    // Both asked before either answer is read, so the server is waited on once.
    const auto attributesCookie = xcb_get_window_attributes(conn, window);
    const auto geometryCookie = xcb_get_geometry(conn, window);
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(conn, attributesCookie, nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(conn, geometryCookie, nullptr);
    const xcb_visualid_t visual = attributes != nullptr ? attributes->visual : 0;
    const std::uint8_t depth = geometry != nullptr ? geometry->depth : 0;
    std::free(attributes);
    std::free(geometry);
    // A failed geometry reply left the depth at 0, so it ends here too.
    if (depth != 24 && depth != 32)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(conn);
    bool thirtyTwoBits = false;
    // Depth and storage size differ: a server may pack depth 24 into 24 bits per pixel, and rows
    // of four-byte pixels would then be misread.
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format))
        thirtyTwoBits |= format.data->depth == depth && format.data->bits_per_pixel == 32;
    // The toolkit's own pixel, 0xAARRGGBB in a 32-bit word, is the server's on this machine only
    // when the server's byte order is the machine's.
    const bool sameOrder =
        setup->image_byte_order ==
        (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
    if (!thirtyTwoBits || !sameOrder)
        return 0;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem != 0;
             xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                   v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                                   v.data->blue_mask == 0xFFu
                               ? depth
                               : 0;
            }
        }
    }
    return 0;
}

bool takesFrame(const QImage &frame, std::uint8_t depth)
{
    return (depth == 24 && frame.format() == QImage::Format_RGB32) ||
           (depth == 32 && frame.format() == QImage::Format_ARGB32_Premultiplied);
}

bool putArea(xcb_connection_t *conn, xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth,
             const QImage &frame, const QRect &area)
{
    const QRect part = area & frame.rect();
    if (!takesFrame(frame, depth))
        return false;
    // Checked after the form, so a frame of the wrong form fails even when the area misses it.
    if (part.isEmpty())
        return true;
    const std::size_t rowBytes = static_cast<std::size_t>(part.width()) * 4u;
    // The longest request counts four-byte units: a quarter of it in bytes.
    const std::size_t stripBytes = xcb_get_maximum_request_length(conn);
    if (rowBytes > stripBytes)
        return false;
    // With a limit of 65535 and rows of 400 bytes, a strip holds 163 rows. The cap is the largest
    // height the request's 16-bit field can carry.
    const int rowsPerStrip = static_cast<int>(std::min<std::size_t>(stripBytes / rowBytes, 65535));
    // Rows that are whole go as they lie in the frame; a part of each row is gathered first.
    const bool wholeRows =
        part.width() == frame.width() && static_cast<std::size_t>(frame.bytesPerLine()) == rowBytes;
    std::vector<std::uint8_t> strip;
    const auto offset = static_cast<std::size_t>(part.left()) * 4u;
    // QRect's bottom() is the last row inside, hence the + 1 below: 400 rows in strips of 163 go
    // as 163, 163 and 74.
    for (int y = part.top(); y <= part.bottom(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, part.bottom() + 1 - y);
        const std::uint8_t *data = frame.constScanLine(y);
        if (!wholeRows) {
            strip.resize(rowBytes * static_cast<std::size_t>(rows));
            for (int row = 0; row < rows; ++row)
                std::copy_n(frame.constScanLine(y + row) + offset, rowBytes,
                            strip.data() + rowBytes * static_cast<std::size_t>(row));
            data = strip.data();
        }
        // xcb has copied or written the data by the time this returns, so the next pass may
        // overwrite the strip.
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc,
                      static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(part.left()), static_cast<std::int16_t>(y), 0,
                      depth, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      data);
    }
    return true;
}

} // namespace platform::x11::requests
