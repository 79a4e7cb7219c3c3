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

void fillRectangles(xcb_connection_t *conn, xcb_drawable_t drawable, xcb_gcontext_t gc,
                    const std::vector<xcb_rectangle_t> &rects)
{
    // A filled rectangle is 8 bytes of a request; a few thousand at a time stay well inside the
    // smallest limit a server may have.
    constexpr std::size_t kBatch = 4096;
    for (std::size_t first = 0; first < rects.size(); first += kBatch)
        xcb_poly_fill_rectangle(conn, drawable, gc,
                                static_cast<std::uint32_t>(std::min(kBatch, rects.size() - first)),
                                rects.data() + first);
}

} // namespace

// What the server may keep of one picture's frames: the 200x200 frames of a mascot take a few
// megabytes, and a picture too large for it is drawn from the program's memory instead.
constexpr std::size_t kKeptFrameBytes = 32u << 20;
// The largest frame that is kept: a kept frame goes to the server whole, also where it lies off
// the screen, and a larger one would hold up whoever sends it, the exit among them.
constexpr std::size_t kLargestKeptFrameBytes = kKeptFrameBytes / 8;

struct FrameOutput::Connection {
    ~Connection()
    {
        if (conn != nullptr)
            xcb_disconnect(conn);
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t window = 0;
    std::uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    // Frames and outlines the server keeps, by key, and the bytes they take there together.
    std::unordered_map<std::uint64_t, xcb_pixmap_t> keptFrames;
    struct KeptShape {
        xcb_pixmap_t bitmap;
        std::int16_t x;
        std::int16_t y;
    };
    std::unordered_map<std::uint64_t, KeptShape> keptShapes;
    std::size_t keptBytes = 0;
    // Draws into the kept outlines; made with the first of them, whose depth it takes.
    xcb_gcontext_t bitmapGc = 0;
    // The kept frame that is the window's background, or none.
    xcb_pixmap_t background = XCB_BACK_PIXMAP_NONE;
    std::optional<std::string> fault;
    std::size_t strayEvents = 0;
};

std::unique_ptr<FrameOutput> FrameOutput::open(QWindow *window)
{
    if (window == nullptr || toolkitConnection() == nullptr)
        return nullptr;
    // The toolkit connected to the display its environment names, and so does this.
    auto connection = std::make_unique<Connection>();
    connection->conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection->conn) != 0)
        return nullptr;
    connection->window = static_cast<xcb_window_t>(window->winId());
    // The window was created on the toolkit's connection; it must exist on the server before a
    // request here names it.
    syncToolkit();
    connection->depth = requests::frameDepth(connection->conn, connection->window);
    if (connection->depth == 0)
        return nullptr;
    connection->gc = xcb_generate_id(connection->conn);
    // Without graphics exposures, a copy from a kept frame makes the server send nothing back:
    // with them, every copy answers with an event that nobody here would read.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection->conn, connection->gc, connection->window, XCB_GC_GRAPHICS_EXPOSURES,
                  &noExposures);
    xcb_flush(connection->conn);
    return std::unique_ptr<FrameOutput>(new FrameOutput(std::move(connection)));
}

FrameOutput::FrameOutput(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{}

FrameOutput::~FrameOutput() = default;

std::uint8_t FrameOutput::depth() const
{
    return m_connection->depth;
}

const std::optional<std::string> &FrameOutput::fault() const
{
    return m_connection->fault;
}

std::size_t FrameOutput::strayEvents() const
{
    return m_connection->strayEvents;
}

void FrameOutput::watch()
{
    Connection &c = *m_connection;
    if (c.fault)
        return;
    // What a flush or a round trip has read: a read of its own would cost every frame a system
    // call that finds nothing, as the server has not yet handled what was just sent.
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(c.conn)) {
        if (event->response_type == 0 && !c.fault) {
            const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
            c.fault = "X error " + std::to_string(error->error_code) + " on request " +
                      std::to_string(error->major_code) + "." + std::to_string(error->minor_code);
        } else if (event->response_type != 0) {
            ++c.strayEvents;
        }
        std::free(event);
    }
    if (!c.fault && xcb_connection_has_error(c.conn) != 0)
        c.fault = "the X server closed it";
}

void FrameOutput::setShape(const QRegion &shape, std::uint64_t key, bool unite)
{
    Connection &c = *m_connection;
    if (c.fault)
        return;
    auto kept = key != 0 ? c.keptShapes.find(key) : c.keptShapes.end();
    if (key != 0 && kept == c.keptShapes.end() && keepShape(key, shape))
        kept = c.keptShapes.find(key);
    if (kept == c.keptShapes.end()) {
        requests::setShape(c.conn, c.window, shape, unite);
        return;
    }
    xcb_shape_mask(c.conn, unite ? XCB_SHAPE_SO_UNION : XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                   c.window, kept->second.x, kept->second.y, kept->second.bitmap);
}

bool FrameOutput::keepShape(std::uint64_t key, const QRegion &shape)
{
    Connection &c = *m_connection;
    const QRect bounds = shape.boundingRect();
    // A bitmap's rows take whole 32-bit units on the server.
    const std::size_t bytes = (static_cast<std::size_t>(bounds.width()) + 31u) / 32u * 4u *
                              static_cast<std::size_t>(bounds.height());
    if (bounds.isEmpty() || !mayKeep(key, bytes))
        return false;
    const std::optional<xcb_pixmap_t> bitmap = createKeptPixmap(1, bounds.size());
    if (!bitmap)
        return false;
    if (c.bitmapGc == 0) {
        c.bitmapGc = xcb_generate_id(c.conn);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c.conn, c.bitmapGc, *bitmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    // A new pixmap holds anything: it is cleared before the outline's pixels are set.
    const std::uint32_t clear = 0;
    const std::uint32_t set = 1;
    xcb_change_gc(c.conn, c.bitmapGc, XCB_GC_FOREGROUND, &clear);
    fillRectangles(c.conn, *bitmap, c.bitmapGc,
                   {{0, 0, static_cast<std::uint16_t>(bounds.width()),
                     static_cast<std::uint16_t>(bounds.height())}});
    xcb_change_gc(c.conn, c.bitmapGc, XCB_GC_FOREGROUND, &set);
    fillRectangles(c.conn, *bitmap, c.bitmapGc,
                   requests::rectangles(shape.translated(-bounds.topLeft())));
    c.keptShapes.emplace(key, Connection::KeptShape{*bitmap, static_cast<std::int16_t>(bounds.x()),
                                                    static_cast<std::int16_t>(bounds.y())});
    c.keptBytes += bytes;
    return true;
}

bool FrameOutput::flush()
{
    if (m_connection->fault)
        return false;
    xcb_flush(m_connection->conn);
    watch();
    return !m_connection->fault;
}

bool FrameOutput::mayKeep(std::uint64_t key, std::size_t bytes) const
{
    const Connection &c = *m_connection;
    return key != 0 && bytes <= kLargestKeptFrameBytes && c.keptBytes + bytes <= kKeptFrameBytes;
}

std::optional<std::uint32_t> FrameOutput::createKeptPixmap(std::uint8_t depth, QSize size)
{
    Connection &c = *m_connection;
    const xcb_pixmap_t pixmap = xcb_generate_id(c.conn);
    // Checked, as the server may refuse the memory; the round trip comes once a kept pixmap.
    xcb_generic_error_t *error = xcb_request_check(
        c.conn, xcb_create_pixmap_checked(c.conn, depth, pixmap, c.window,
                                          static_cast<std::uint16_t>(size.width()),
                                          static_cast<std::uint16_t>(size.height())));
    if (error != nullptr) {
        std::free(error);
        return std::nullopt;
    }
    return pixmap;
}

void FrameOutput::prepareFrame(std::uint64_t key, QSize size, const Composer &composed)
{
    Connection &c = *m_connection;
    if (c.fault)
        return;
    const std::size_t bytes =
        static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4u;
    if (c.keptFrames.count(key) == 0 && mayKeep(key, bytes)) {
        const QImage &frame = composed(QRect(QPoint(0, 0), size));
        if (frame.size() == size && requests::takesFrame(frame, c.depth))
            keepFrame(key, frame);
    }
    useAsBackground(key);
}

void FrameOutput::useAsBackground(std::uint64_t key)
{
    Connection &c = *m_connection;
    const auto kept = key != 0 ? c.keptFrames.find(key) : c.keptFrames.end();
    const xcb_pixmap_t pixmap =
        kept != c.keptFrames.end() ? kept->second : xcb_pixmap_t{XCB_BACK_PIXMAP_NONE};
    if (c.fault || pixmap == c.background)
        return;
    xcb_change_window_attributes(c.conn, c.window, XCB_CW_BACK_PIXMAP, &pixmap);
    c.background = pixmap;
}

bool FrameOutput::drawFrame(std::uint64_t key, QSize size, const QRect &area,
                            const Composer &composed)
{
    Connection &c = *m_connection;
    if (c.fault)
        return false;
    const QRect part = area & QRect(QPoint(0, 0), size);
    if (part.isEmpty())
        return true;
    prepareFrame(key, size, composed);
    if (const auto kept = c.keptFrames.find(key); key != 0 && kept != c.keptFrames.end()) {
        xcb_copy_area(c.conn, kept->second, c.window, c.gc, static_cast<std::int16_t>(part.x()),
                      static_cast<std::int16_t>(part.y()), static_cast<std::int16_t>(part.x()),
                      static_cast<std::int16_t>(part.y()), static_cast<std::uint16_t>(part.width()),
                      static_cast<std::uint16_t>(part.height()));
        return true;
    }
    const QImage &frame = composed(part);
    if (frame.size() != size || !requests::takesFrame(frame, c.depth))
        return false;
    return requests::putArea(c.conn, c.window, c.gc, c.depth, frame, part);
}

bool FrameOutput::keepFrame(std::uint64_t key, const QImage &frame)
{
    Connection &c = *m_connection;
    const std::optional<xcb_pixmap_t> pixmap = createKeptPixmap(c.depth, frame.size());
    if (!pixmap)
        return false;
    if (!requests::putArea(c.conn, *pixmap, c.gc, c.depth, frame, frame.rect())) {
        xcb_free_pixmap(c.conn, *pixmap);
        return false;
    }
    c.keptFrames.emplace(key, *pixmap);
    c.keptBytes += static_cast<std::size_t>(frame.sizeInBytes());
    return true;
}

void FrameOutput::forgetFrames()
{
    Connection &c = *m_connection;
    if (!c.fault) {
        // A background holds its pixmap on the server: the frame would live on there.
        useAsBackground(0);
        for (const auto &[key, pixmap] : c.keptFrames)
            xcb_free_pixmap(c.conn, pixmap);
        for (const auto &[key, shape] : c.keptShapes)
            xcb_free_pixmap(c.conn, shape.bitmap);
    }
    c.keptFrames.clear();
    c.keptShapes.clear();
    c.keptBytes = 0;
}

bool FrameOutput::isBackground(std::uint64_t key) const
{
    const Connection &c = *m_connection;
    const auto kept = key != 0 ? c.keptFrames.find(key) : c.keptFrames.end();
    return !c.fault && kept != c.keptFrames.end() && kept->second == c.background;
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

void FrameOutput::fill(const QRegion &area, std::uint32_t pixel)
{
    if (m_connection->fault || area.isEmpty())
        return;
    xcb_connection_t *conn = m_connection->conn;
    xcb_change_gc(conn, m_connection->gc, XCB_GC_FOREGROUND, &pixel);
    fillRectangles(conn, m_connection->window, m_connection->gc, requests::rectangles(area));
}

void FrameOutput::sync()
{
    if (m_connection->fault)
        return;
    roundTrip(m_connection->conn);
    watch();
}

void syncToolkit()
{
    if (xcb_connection_t *conn = toolkitConnection())
        roundTrip(conn);
}

} // namespace platform::x11
