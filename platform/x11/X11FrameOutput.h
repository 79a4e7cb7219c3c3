#pragma once

#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QByteArray;
class QImage;
class QRegion;
class QWindow;

namespace platform::x11 {

// The pet window's pixels and outline, sent on an X connection of their own, so that any thread
// can show a frame without waking the toolkit's event loop. The server orders requests within one
// connection only: whoever relies on a request of the toolkit's (the window's creation, a resize)
// calls syncToolkit() before using this output, and a shape that must be in place before the
// toolkit maps the window is followed by sync().
//
// Once the connection fails (closed by the server, or an error for one of its requests), fault()
// says why and every call does nothing: its owner goes back to the toolkit's connection.
//
// Not thread-safe: its owner serialises the calls.
class FrameOutput {
public:
    // The output for `window`, which the toolkit has created. Null off X11, when the display
    // cannot be reached a second time, or when the window's pixels are neither 24-bit true colour
    // nor 32-bit with alpha; the toolkit's own connection then does the job.
    static std::unique_ptr<FrameOutput> open(QWindow *window);
    ~FrameOutput();
    FrameOutput(const FrameOutput &) = delete;
    FrameOutput &operator=(const FrameOutput &) = delete;

    // The depth of the window's pixels: 24, or 32 with alpha.
    std::uint8_t depth() const;
    // Requests are sent together by flush(): the server handles one connection's requests in
    // the order they were made, and a batch that reaches it at once is handled before any other
    // client, a compositing manager or a screen grab, sees the window again. So an outline that
    // widens, the frame drawn into it and the outline that narrows after it show as one change.

    // The window's outline, in one request. The caller keeps it within maxShapeRectangles().
    // `key` (0: none) names the outline for as long as the frames are kept, as a frame's key
    // names its pixels: a named outline is kept on the server as a bitmap within the same
    // budget, so a picture that loops sends each outline once and then a request of a few
    // bytes a frame, as oneko's mask does. An outline the server keeps is used without reading
    // `shape`. With `unite`, the window's outline becomes the one it had and `shape` together.
    void setShape(const QRegion &shape, std::uint64_t key = 0, bool unite = false);
    // Draws the part `area` of a frame of `size` placed at the window's top-left corner. `key`
    // names the frame's pixels (0: pixels of their own), and `composed` gives them, in the form
    // the window's depth takes, when the server does not keep them yet, composed at least for
    // the area it is asked for: a frame is sent once and kept on the server within a budget, so
    // a picture that loops costs a copy on the server a frame, as oneko's does. False, drawing
    // nothing, when the frame is not in that form or one of its rows is longer than a request
    // may be, or once the connection has failed.
    using Composer = std::function<const QImage &(const QRect &area)>;
    bool drawFrame(std::uint64_t key, QSize size, const QRect &area, const Composer &composed);
    // Sends a frame that may be kept to the server ahead of drawFrame(), and makes it the
    // window's background. Keeping one takes a round trip, which flushes what is queued: done
    // before an outline is queued, it leaves the outline and the frame in one batch. As the
    // background, the server itself paints the frame wherever the window's pixels are uncovered
    // (a grown outline, a window moved away), as oneko's are, with no word to the program.
    void prepareFrame(std::uint64_t key, QSize size, const Composer &composed);
    // Whether the window's background is the kept frame named `key`: the server then paints
    // that frame wherever the window's pixels are uncovered, so a repaint adds nothing.
    bool isBackground(std::uint64_t key) const;
    // Frees the frames and outlines the server keeps; for a new picture, whose frames are all
    // new.
    void forgetFrames();
    // Fills `area` with `pixel`, a pixel of the window's depth.
    void fill(const QRegion &area, std::uint32_t pixel);
    // Sends what is queued and sees what the server has sent back by then; false once the
    // connection has failed.
    bool flush();
    // Returns once the server has handled every request sent so far.
    void sync();

    // Why the connection can no longer be used, once it cannot.
    const std::optional<std::string> &fault() const;
    // Events the server sent on this connection that were not errors. It is asked for none, so
    // any is a request sent with the wrong settings, which would pile up unread.
    std::size_t strayEvents() const;

private:
    struct Connection;
    explicit FrameOutput(std::unique_ptr<Connection> connection);
    // Makes the kept frame named `key` the window's background; none when it is not kept.
    void useAsBackground(std::uint64_t key);
    // Whether `bytes` more fit what the server may keep, with a key to keep them under.
    bool mayKeep(std::uint64_t key, std::size_t bytes) const;
    // A pixmap of `depth` and `size` for the server to keep; none when it refuses the memory.
    std::optional<std::uint32_t> createKeptPixmap(std::uint8_t depth, QSize size);
    // Sends `frame` to a pixmap the server keeps under `key`; false when it cannot.
    bool keepFrame(std::uint64_t key, const QImage &frame);
    // Draws `shape` into a bitmap the server keeps under `key`; false when it cannot.
    bool keepShape(std::uint64_t key, const QRegion &shape);
    // Sees what the server has sent since the last look, and whether the connection still works.
    void watch();
    std::unique_ptr<Connection> m_connection;
};

// Returns once the server has handled every request the toolkit has sent so far.
void syncToolkit();

// A part of a window the X server asks to be repainted; the last of a series ends it.
struct ExposedArea {
    QRect rect;
    bool last = false;
};
// The exposed area, when the toolkit's native event (`eventType`, `message`) asks for one of
// `window`.
std::optional<ExposedArea> exposedArea(const QByteArray &eventType, const void *message,
                                       QWindow *window);

} // namespace platform::x11
