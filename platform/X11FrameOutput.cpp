#include "X11FrameOutput.h"

#include "X11Requests.h"

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>
#include <xcb/shape.h>

namespace platform::x11 {
namespace {

// A round trip: its reply comes after the server has handled everything sent before it.
void roundTrip(xcb_connection_t *conn)
{
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

} // namespace

// What the server may keep of one picture's frames: the 200x200 frames of a mascot take a few
// megabytes, and a picture too large for it is drawn from the program's memory instead.
constexpr std::size_t kKeptFrameBytes = 32u << 20;

struct FrameOutput::Connection {
    ~Connection()
    {
        if (conn != nullptr)
            xcb_disconnect(conn);
    }
    bool usable() const { return xcb_connection_has_error(conn) == 0; }

    // Errors of requests that were not checked come as events, which nothing else reads here.
    void dropEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn))
            std::free(event);
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    // Frames the server keeps, by key, and the bytes they take there.
    std::unordered_map<std::int64_t, xcb_pixmap_t> keptFrames;
    std::size_t keptBytes = 0;
};

std::unique_ptr<FrameOutput> FrameOutput::open(QWindow *window)
{
    if (window == nullptr || toolkitConnection() == nullptr ||
        window->format().alphaBufferSize() > 0)
        return nullptr;
    // The toolkit connected to the display its environment names, and so does this.
    auto connection = std::make_unique<Connection>();
    connection->conn = xcb_connect(nullptr, nullptr);
    if (!connection->usable() || !requests::takesFrame(connection->conn, QImage()))
        return nullptr;
    connection->window = static_cast<xcb_window_t>(window->winId());
    // The window was created on the toolkit's connection; it must exist on the server before a
    // request here names it.
    syncToolkit();
    connection->gc = xcb_generate_id(connection->conn);
    xcb_create_gc(connection->conn, connection->gc, connection->window, 0, nullptr);
    xcb_flush(connection->conn);
    return std::unique_ptr<FrameOutput>(new FrameOutput(std::move(connection)));
}

FrameOutput::FrameOutput(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{}

FrameOutput::~FrameOutput() = default;

void FrameOutput::setShape(const QRegion &shape)
{
    if (!m_connection->usable())
        return;
    requests::setShape(m_connection->conn, m_connection->window, shape);
    xcb_flush(m_connection->conn);
}

bool FrameOutput::drawFrame(std::int64_t key, QSize size, int top, int bottom,
                            const std::function<const QImage &()> &composed)
{
    Connection &c = *m_connection;
    if (!c.usable())
        return true; // the server is gone, and the toolkit is about to end the program
    top = std::max(top, 0);
    bottom = std::min(bottom, size.height() - 1);
    if (size.isEmpty() || bottom < top)
        return true;
    const auto copy = [&c, size, top, bottom](xcb_pixmap_t pixmap) {
        xcb_copy_area(c.conn, pixmap, c.window, c.gc, 0, static_cast<std::int16_t>(top), 0,
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(size.width()),
                      static_cast<std::uint16_t>(bottom - top + 1));
        xcb_flush(c.conn);
    };
    if (const auto kept = c.keptFrames.find(key); key != 0 && kept != c.keptFrames.end()) {
        copy(kept->second);
        return true;
    }
    const QImage &frame = composed();
    if (frame.size() != size || !requests::takesFrame(c.conn, frame))
        return false;
    const std::size_t bytes = static_cast<std::size_t>(frame.sizeInBytes());
    if (key != 0 && c.keptBytes + bytes <= kKeptFrameBytes && keepFrame(key, frame)) {
        copy(c.keptFrames.at(key));
        return true;
    }
    if (!requests::putRows(c.conn, c.window, c.gc, frame, top, bottom))
        return false;
    xcb_flush(c.conn);
    return true;
}

bool FrameOutput::keepFrame(std::int64_t key, const QImage &frame)
{
    Connection &c = *m_connection;
    const xcb_pixmap_t pixmap = xcb_generate_id(c.conn);
    // Checked, as the server may refuse the memory; the round trip comes once a frame.
    xcb_generic_error_t *error = xcb_request_check(
        c.conn, xcb_create_pixmap_checked(c.conn, 24, pixmap, c.window,
                                          static_cast<std::uint16_t>(frame.width()),
                                          static_cast<std::uint16_t>(frame.height())));
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    if (!requests::putRows(c.conn, pixmap, c.gc, frame, 0, frame.height() - 1)) {
        xcb_free_pixmap(c.conn, pixmap);
        return false;
    }
    c.keptFrames.emplace(key, pixmap);
    c.keptBytes += static_cast<std::size_t>(frame.sizeInBytes());
    return true;
}

void FrameOutput::forgetFrames()
{
    Connection &c = *m_connection;
    if (c.usable()) {
        for (const auto &[key, pixmap] : c.keptFrames)
            xcb_free_pixmap(c.conn, pixmap);
        xcb_flush(c.conn);
        c.dropEvents();
    }
    c.keptFrames.clear();
    c.keptBytes = 0;
}

std::optional<ExposedArea> exposedArea(const QByteArray &eventType, const void *message,
                                       QWindow *window)
{
    if (eventType != "xcb_generic_event_t" || window == nullptr)
        return std::nullopt;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_EXPOSE)
        return std::nullopt;
    const auto *expose = static_cast<const xcb_expose_event_t *>(message);
    if (expose->window != static_cast<xcb_window_t>(window->winId()))
        return std::nullopt;
    return ExposedArea{QRect(expose->x, expose->y, expose->width, expose->height),
                       expose->count == 0};
}

void FrameOutput::fill(const QRegion &area, std::uint32_t rgb)
{
    if (!m_connection->usable() || area.isEmpty())
        return;
    xcb_connection_t *conn = m_connection->conn;
    const std::uint32_t pixel = rgb & 0xFFFFFFu;
    xcb_change_gc(conn, m_connection->gc, XCB_GC_FOREGROUND, &pixel);
    const std::vector<xcb_rectangle_t> rects = requests::rectangles(area);
    // A filled rectangle is 8 bytes of a request; a few thousand at a time stay well inside the
    // smallest limit a server may have.
    constexpr std::size_t kBatch = 4096;
    for (std::size_t first = 0; first < rects.size(); first += kBatch)
        xcb_poly_fill_rectangle(conn, m_connection->window, m_connection->gc,
                                static_cast<std::uint32_t>(std::min(kBatch, rects.size() - first)),
                                rects.data() + first);
    xcb_flush(conn);
}

void FrameOutput::sync()
{
    if (!m_connection->usable())
        return;
    roundTrip(m_connection->conn);
    m_connection->dropEvents();
}

void syncToolkit()
{
    if (xcb_connection_t *conn = toolkitConnection())
        roundTrip(conn);
}

namespace requests {

std::vector<xcb_rectangle_t> rectangles(const QRegion &region)
{
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    for (const QRect &r : region)
        rects.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                         static_cast<std::uint16_t>(r.width()),
                         static_cast<std::uint16_t>(r.height())});
    return rects;
}

void setShape(xcb_connection_t *conn, xcb_window_t window, const QRegion &shape)
{
    const std::vector<xcb_rectangle_t> rects = rectangles(shape);
    xcb_shape_rectangles(conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                         window, 0, 0, static_cast<std::uint32_t>(rects.size()), rects.data());
}

bool takesFrame(xcb_connection_t *conn, const QImage &frame)
{
    if (!frame.isNull() && frame.format() != QImage::Format_RGB32)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    return screen != nullptr && screen->root_depth == 24;
}

bool putFrame(xcb_connection_t *conn, xcb_window_t window, xcb_gcontext_t gc, const QImage &frame)
{
    return putRows(conn, window, gc, frame, 0, frame.height() - 1);
}

bool putRows(xcb_connection_t *conn, xcb_window_t window, xcb_gcontext_t gc, const QImage &frame,
             int top, int bottom)
{
    if (!takesFrame(conn, frame))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(frame.bytesPerLine());
    // The longest request counts four-byte units: a quarter of it in bytes.
    const std::size_t stripBytes = xcb_get_maximum_request_length(conn);
    if (rowBytes == 0 || rowBytes > stripBytes)
        return false;
    const int rowsPerStrip = static_cast<int>(std::min<std::size_t>(stripBytes / rowBytes, 65535));
    const int end = std::min(bottom + 1, frame.height());
    for (int y = std::max(top, 0); y < end; y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, end - y);
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                      static_cast<std::uint16_t>(frame.width()), static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(y), 0, 24,
                      static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      frame.constScanLine(y));
    }
    return true;
}

} // namespace requests
} // namespace platform::x11
