#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
// Not thread-safe: its owner serialises the calls.
class FrameOutput {
public:
    // The output for `window`, which the toolkit has created. Null off X11, when the display
    // cannot be reached a second time, or when the window's pixels are not 24-bit true colour;
    // the toolkit's own connection then does the job.
    static std::unique_ptr<FrameOutput> open(QWindow *window);
    ~FrameOutput();
    FrameOutput(const FrameOutput &) = delete;
    FrameOutput &operator=(const FrameOutput &) = delete;

    // The window's outline, in one request. The caller keeps it within maxShapeRectangles().
    void setShape(const QRegion &shape);
    // Draws the rows from `top` to `bottom` of a frame at the window's top-left corner. `key`
    // names the frame's pixels (0: pixels of their own), and `composed` gives them, Format_RGB32,
    // when the server does not keep them yet: a frame is sent once and kept on the server within
    // a budget, so a picture that loops costs a copy on the server a frame, as oneko's does.
    // False, drawing nothing, when one of the frame's rows is longer than a request may be.
    bool drawFrame(std::int64_t key, QSize size, int top, int bottom,
                   const std::function<const QImage &()> &composed);
    // Frees the frames the server keeps; for a new picture, whose frames are all new.
    void forgetFrames();
    // Fills `area` with the colour 0xRRGGBB.
    void fill(const QRegion &area, std::uint32_t rgb);
    // Returns once the server has handled every request sent so far.
    void sync();

private:
    struct Connection;
    explicit FrameOutput(std::unique_ptr<Connection> connection);
    // Sends `frame` to a pixmap the server keeps under `key`; false when it cannot.
    bool keepFrame(std::int64_t key, const QImage &frame);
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
