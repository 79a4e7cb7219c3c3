#include "X11FrameOutput.h"

#include "X11Requests.h"

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <xcb/shape.h>
#include <xcb/sync.h>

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
// The batches held on the server at once. The server reads nothing more of a client that waits,
// and a write that finds the socket full would hold up its thread until the server reads again; a
// held batch of kept pixels and outline is some 150 bytes, so this many stay far below that.
constexpr std::size_t kMostHeldBatches = 128;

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
    // The server's clock for held requests: its SERVERTIME counter, which counts milliseconds,
    // and the counter's value at the steady clock's epoch; read at the first hold.
    bool serverClockRead = false;
    xcb_sync_counter_t serverTime = 0;
    std::int64_t serverTimeAtEpochMs = 0;
    // The times the held batches wait for, earliest first, while the server may not have reached
    // them, and whether any was queued since the last flush.
    std::deque<std::chrono::steady_clock::time_point> heldDues;
    bool heldUnsent = false;
    std::optional<std::string> fault;
    std::size_t strayEvents = 0;
};

std::unique_ptr<FrameOutput> FrameOutput::open(QWindow *window)
{
    if (window == nullptr || toolkitConnection() == nullptr)
        return nullptr;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // The window was created on the toolkit's connection; it must exist on the server before a
    // request here names it.
    syncToolkit();
    std::unique_ptr<Connection> connection = connect(id);
    if (connection == nullptr)
        return nullptr;
    return std::unique_ptr<FrameOutput>(new FrameOutput(std::move(connection)));
}

std::unique_ptr<FrameOutput::Connection> FrameOutput::connect(std::uint32_t window)
{
    // The toolkit connected to the display its environment names, and so does this.
    auto connection = std::make_unique<Connection>();
    connection->conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection->conn) != 0)
        return nullptr;
    connection->window = window;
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
    return connection;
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
    m_connection->heldUnsent = false;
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

bool FrameOutput::keepsFrame(std::uint64_t key) const
{
    return key != 0 && m_connection->keptFrames.count(key) != 0;
}

bool FrameOutput::keepsShape(std::uint64_t key) const
{
    return key != 0 && m_connection->keptShapes.count(key) != 0;
}

bool FrameOutput::readServerClock()
{
    Connection &c = *m_connection;
    if (std::exchange(c.serverClockRead, true))
        return c.serverTime != 0;
    const xcb_query_extension_reply_t *sync = xcb_get_extension_data(c.conn, &xcb_sync_id);
    if (sync == nullptr || sync->present == 0)
        return false;
    std::free(xcb_sync_initialize_reply(
        c.conn, xcb_sync_initialize(c.conn, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION),
        nullptr));
    xcb_sync_list_system_counters_reply_t *counters =
        xcb_sync_list_system_counters_reply(c.conn, xcb_sync_list_system_counters(c.conn), nullptr);
    if (counters == nullptr)
        return false;
    // Each counter is its id, its resolution, its name's length and its name, padded to four
    // bytes; read here as laid out, as the library's iterator misses the padding.
    const auto *entry = reinterpret_cast<const std::uint8_t *>(counters + 1);
    const std::uint8_t *end = entry + std::size_t{counters->length} * 4u;
    for (std::uint32_t i = 0; i < counters->counters_len && entry + 14 <= end; ++i) {
        std::uint32_t id = 0;
        std::uint16_t length = 0;
        std::memcpy(&id, entry, sizeof id);
        std::memcpy(&length, entry + 12, sizeof length);
        if (entry + 14 + length > end)
            break;
        if (std::string_view(reinterpret_cast<const char *>(entry + 14), length) == "SERVERTIME")
            c.serverTime = id;
        entry += (14u + length + 3u) & ~3u;
    }
    std::free(counters);
    if (c.serverTime == 0)
        return false;
    const auto asked = std::chrono::steady_clock::now();
    xcb_sync_query_counter_reply_t *value =
        xcb_sync_query_counter_reply(c.conn, xcb_sync_query_counter(c.conn, c.serverTime), nullptr);
    if (value == nullptr) {
        c.serverTime = 0;
        return false;
    }
    const std::int64_t serverMs = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(value->counter_value.hi) << 32 | value->counter_value.lo);
    std::free(value);
    // The server read its clock after the question left, so a frame held by this shows up to a
    // round trip late, never early; the margin covers both clocks' whole milliseconds.
    constexpr std::int64_t kMarginMs = 2;
    c.serverTimeAtEpochMs =
        serverMs + kMarginMs -
        std::chrono::duration_cast<std::chrono::milliseconds>(asked.time_since_epoch()).count();
    return true;
}

bool FrameOutput::holdUntil(std::chrono::steady_clock::time_point due)
{
    Connection &c = *m_connection;
    const auto now = std::chrono::steady_clock::now();
    while (!c.heldDues.empty() && c.heldDues.front() <= now)
        c.heldDues.pop_front();
    if (c.fault || c.heldDues.size() >= kMostHeldBatches || !readServerClock())
        return false;
    const auto dueMs = std::chrono::ceil<std::chrono::milliseconds>(due.time_since_epoch()).count();
    const std::int64_t at = c.serverTimeAtEpochMs + dueMs;
    xcb_sync_waitcondition_t condition{};
    condition.trigger.counter = c.serverTime;
    condition.trigger.wait_type = XCB_SYNC_VALUETYPE_ABSOLUTE;
    condition.trigger.wait_value = {static_cast<std::int32_t>(at >> 32),
                                    static_cast<std::uint32_t>(at & 0xFFFFFFFF)};
    condition.trigger.test_type = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
    // The server tells of a wait that ended past this many milliseconds late: never.
    condition.event_threshold = {0x7FFFFFFF, 0xFFFFFFFFu};
    xcb_sync_await(c.conn, 1, &condition);
    c.heldDues.push_back(std::max(due, c.heldDues.empty() ? due : c.heldDues.back()));
    c.heldUnsent = true;
    return true;
}

bool FrameOutput::dropHeldRequests()
{
    Connection &c = *m_connection;
    xcb_connection_t *toolkit = toolkitConnection();
    // Batches not yet sent would go with the next flush, late.
    const bool held = c.heldUnsent ||
                      (!c.heldDues.empty() && c.heldDues.back() > std::chrono::steady_clock::now());
    if (c.fault || toolkit == nullptr || !held)
        return false;
    // Ended by the server on another connection, as a client's own requests wait behind its held
    // ones; the round trip sees it done before the window is drawn again.
    std::free(xcb_request_check(toolkit, xcb_kill_client_checked(toolkit, c.gc)));
    std::unique_ptr<Connection> fresh = connect(c.window);
    if (fresh == nullptr) {
        c.fault = "it could not be opened again";
        return true;
    }
    fresh->strayEvents = c.strayEvents;
    m_connection = std::move(fresh);
    return true;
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

void setShape(xcb_connection_t *conn, xcb_window_t window, const QRegion &shape, bool unite)
{
    const std::vector<xcb_rectangle_t> rects = rectangles(shape);
    xcb_shape_rectangles(conn, unite ? XCB_SHAPE_SO_UNION : XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                         static_cast<std::uint32_t>(rects.size()), rects.data());
}

std::uint8_t frameDepth(xcb_connection_t *conn, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    const xcb_visualid_t visual = attributes != nullptr ? attributes->visual : 0;
    const std::uint8_t depth = geometry != nullptr ? geometry->depth : 0;
    std::free(attributes);
    std::free(geometry);
    if (depth != 24 && depth != 32)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(conn);
    bool thirtyTwoBits = false;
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
    if (part.isEmpty())
        return true;
    const std::size_t rowBytes = static_cast<std::size_t>(part.width()) * 4u;
    // The longest request counts four-byte units: a quarter of it in bytes.
    const std::size_t stripBytes = xcb_get_maximum_request_length(conn);
    if (rowBytes > stripBytes)
        return false;
    const int rowsPerStrip = static_cast<int>(std::min<std::size_t>(stripBytes / rowBytes, 65535));
    // Rows that are whole go as they lie in the frame; a part of each row is gathered first.
    const bool wholeRows =
        part.width() == frame.width() && static_cast<std::size_t>(frame.bytesPerLine()) == rowBytes;
    std::vector<std::uint8_t> strip;
    const auto offset = static_cast<std::size_t>(part.left()) * 4u;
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
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc,
                      static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(part.left()), static_cast<std::int16_t>(y), 0,
                      depth, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      data);
    }
    return true;
}

} // namespace requests
} // namespace platform::x11
