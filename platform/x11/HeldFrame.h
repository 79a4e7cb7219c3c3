#pragma once

#include "ScreenFrame.h"
#include "X11FrameOutput.h"
#include "frame/Frame.h"
#include "platform/PetWindow.h"

#include <QColor>
#include <QRect>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

class QWidget;

namespace platform::x11 {

// The outline the X server is sent for `shape`; `whole` is the window's rectangle.
QRegion shapeOutline(const Region &shape, const QRect &whole, std::optional<std::size_t> maxRects);

// The frame the window holds and how it reaches the screen: its pixels and outline, drawn on
// the window's own X connection where there is one, else through the toolkit. The worker thread
// hands frames in while the UI thread paints, shows and hides the window, so everything here is
// under one lock, which the class owns: the window tells it what happened through the verbs
// below, and every rule about which frame shows lives here.
class HeldFrame {
public:
    HeldFrame(QWidget &owner, std::uint32_t backgroundRgb, bool cutsOutline)
        : m_window(owner)
        , m_cutsOutline(cutsOutline)
        , m_frame(backgroundRgb)
    {}
    HeldFrame(const HeldFrame &) = delete;
    HeldFrame &operator=(const HeldFrame &) = delete;

    // Whether the X server cuts windows by an outline; without the SHAPE extension the window is
    // a rectangle and outlines are kept only for a later show.
    bool cutsOutline() const { return m_cutsOutline; }

    // Called once the output has failed and been let go of, with why; any thread, under the lock.
    void onOutputLost(std::function<void(const std::string &)> lost)
    {
        m_outputLost = std::move(lost);
    }

    // What happens to the window, each on the UI thread.

    // The window, created with pixels of `depth` (0 off X11), is about to show: the output is
    // opened the first time (`openOutput`, false once it has failed), and the outline given
    // while it was hidden is put in place before it maps, so no frame shows uncut. True when
    // the window has an output from now on.
    bool shown(std::uint8_t depth, bool openOutput);
    // The window hides: frames handed in meanwhile are kept for the next show, with their
    // outline.
    void hidden();
    // The window's scale and the part of it on the screens, in device pixels: nothing else is
    // drawn, as the server would throw it away, and the frames the server keeps are of the old
    // scale when it changes.
    void placed(qreal ratio, const QRect &onScreen);
    // The window's own connection failed and the toolkit's takes over: the outline the window
    // had is given again through it.
    void outputFailed();

    // Whether the window's own connection is there and works.
    bool hasOutput();
    // Whether the window's pixels are the held frame as the output drew it, which is also their
    // background: the server itself has repainted whatever was uncovered since, so a repaint
    // would send the same pixels again.
    bool showsHeldFrame();

    // The frames and outlines, as PetWindow hands them in.

    // UI thread: holds `next` and draws it, with the outline setShape() queued, on the window's
    // own connection where there is one, else through the toolkit.
    void holdFrame(const frame::Frame &next);
    // Lets go of the frame held, which will not be shown again.
    void releaseFrame();
    // Any thread: holds `next` and draws it with its outline on the window's own connection;
    // false when there is none, and the UI thread's calls must do it.
    bool presentFromWorkerThread(const frame::Frame &next, const Region *shape,
                                 std::optional<std::size_t> maxRects);
    // UI thread: makes `shape` the window's outline, with the next frame where one follows.
    void setShape(const QRegion &shape);

private:
    friend class WidgetPainter;
    friend class OutputPainter;

    // The outlines of the picture's frames as the toolkit's regions, by the mask they were
    // converted from, each with the frame it came with and the key that names it on the output:
    // a picture's frames come again every loop, each with the same mask, which is converted once.
    struct Outline {
        std::uint64_t frameKey = 0;
        QRegion shape;
        std::uint64_t key = 0;
    };

    // Queues what `area`, in device pixels, spans of the held frame on the output, which is
    // there. Under the lock.
    bool drawOnOutput(const QRect &area);
    bool drawOnOutput() { return drawOnOutput(QRect(QPoint(0, 0), m_frame.size())); }
    // Sends the held frame to the output's server ahead of an outline, so that the outline, the
    // frame and the outline after it leave in one batch. Under the lock, the output there.
    void prepareOnOutput();
    // Sends what is queued on the output; false when it is gone or has just failed. Under the
    // lock.
    bool flushOutput() { return m_output != nullptr && m_output->flush() && outputWorks(); }
    x11::FrameOutput::Composer composer();
    // Whether the output is there and works. A failed one is let go of here, so the window goes
    // back to the toolkit's connection instead of drawing into a dead one. Under the lock.
    bool outputWorks();

    // Sends the outline setShape() queued when no frame came to take it.
    void sendQueuedShape();
    // The outline `shape` gives `next`, converted the first time they come together; under the
    // lock.
    Outline outlineOf(const frame::Frame &next, const Region &shape,
                      std::optional<std::size_t> maxRects);
    // The masks the outlines were converted from go with their picture; under the lock.
    void forgetOutlines();
    // The outline the UI thread gave for the next frame, which goes with it; under the lock.
    std::optional<QRegion> takeQueuedShape();
    // Under the lock; `shape` in logical pixels.
    void applyShape(const QRegion &shape);
    // The outline for the frame about to be drawn, under the lock. The X server clips a
    // window's pixels to its outline, so with transparent cut-out pixels the outline first takes
    // in the old one too: the new frame's transparent pixels then reach what the new outline
    // gives up, which a compositor that shows the whole buffer would otherwise show with the old
    // frame's pixels. narrowOutline() ends it once the frame is drawn.
    // `key` names the outline on the output, 0 for none.
    void widenOutline(const QRegion &shape, std::uint64_t key = 0);
    void narrowOutline();
    // Under the lock; `device` in device pixels, named `key` on the output (0: none), where the
    // scale it was made at is the scale of the frames the output keeps. Off X11 (the tests'
    // offscreen platform) the toolkit's mask does the same job.
    void sendShape(const QRegion &device, std::uint64_t key = 0);

    // The window the frames are for.
    QWidget &m_window;
    const bool m_cutsOutline;

    std::mutex m_lock;
    ScreenFrame m_frame;
    // The shape given while hidden, for the next show.
    std::optional<QRegion> m_pendingShape;
    // The shape given on the UI thread while the window shows, for the frame that follows it, so
    // that both reach the server in one batch.
    std::optional<QRegion> m_queuedShape;
    // The outline the server has, in device pixels, and the one it narrows to once the frame
    // being drawn has cleared what the outline gives up.
    std::optional<QRegion> m_sentShape;
    std::optional<QRegion> m_narrowTo;
    // The key of the outline m_narrowTo holds, 0 when it has none.
    std::uint64_t m_narrowKey = 0;
    // Whether the window shows, for threads other than the UI thread.
    bool m_shown = false;
    // The part of the window on the screen, in the window's device pixels.
    QRect m_onScreen;
    // The window's own connection for pixels and outline, from its first show; none off X11, or
    // once it has failed.
    std::unique_ptr<x11::FrameOutput> m_output;
    // The frame the output last drew whole and where the window then lay on the screen: the same
    // frame handed in again (a picture of one frame, or a repeat) is on screen already.
    std::uint64_t m_shownKey = 0;
    QRect m_shownArea;
    std::unordered_map<const Region *, Outline> m_outlines;
    std::size_t m_outlineRects = 0;
    std::uint64_t m_lastOutlineKey = 0;
    std::function<void(const std::string &)> m_outputLost;
    // The depth of the window's pixels on the X server, once it is created; 0 off X11.
    std::uint8_t m_depth = 0;
    // The outline last given, for the toolkit to take over when the window's own connection
    // fails.
    std::optional<QRegion> m_lastShape;
    // Whether a send of the queued outline is on its way to the event loop.
    bool m_shapeSendQueued = false;
};

// Paints the held frame into the area being repainted, and the background wherever it does not.
class WidgetPainter final : public FramePainter {
public:
    WidgetPainter(QWidget &widget, HeldFrame &held, const QRect &area, const QColor &background)
        : m_widget(widget)
        , m_held(held)
        , m_area(area)
        , m_background(background)
    {}

    void drawHeldFrame() override;

    // Erases what the frame did not cover.
    void fillRest();

private:
    QWidget &m_widget;
    HeldFrame &m_held;
    QRect m_area;
    QColor m_background;
    QRect m_drawn;
};

// Repaints an area of the window on its own connection, past the toolkit's backing store, whose
// flush waits for the server: what a timer's repaint, or the server's request for the pixels a
// new outline uncovers, costs then.
class OutputPainter final : public FramePainter {
public:
    OutputPainter(HeldFrame &held, const QRect &area)
        : m_held(held)
        , m_area(area)
    {}

    void drawHeldFrame() override;

    void fillRest();

private:
    HeldFrame &m_held;
    QRect m_area;
    QRect m_drawn;
};

} // namespace platform::x11
