#pragma once

#include "ScreenFrame.h"
#include "X11FrameOutput.h"
#include "frame/Frame.h"
#include "platform/PetWindow.h"

#include <QColor>
#include <QRect>
#include <QRegion>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class QWidget;

namespace platform::x11 {

// The outline the X server is sent for `shape`; `whole` is the window's rectangle.
QRegion shapeOutline(const Region &shape, const QRect &whole, std::optional<std::size_t> maxRects);

// The frame the window holds and how it reaches the screen. The worker thread hands frames in as
// the UI thread paints, shows and hides, so all of it is under one lock.
struct HeldFrame {
    HeldFrame(QWidget &owner, std::uint32_t backgroundRgb, bool shapesWindows)
        : window(owner)
        , cutsOutline(shapesWindows)
        , frame(backgroundRgb)
    {}
    HeldFrame(const HeldFrame &) = delete;
    HeldFrame &operator=(const HeldFrame &) = delete;

    // The window the frames are for.
    QWidget &window;
    // Whether the X server cuts windows by an outline; without the SHAPE extension the window is
    // a rectangle and outlines are kept only for a later show.
    const bool cutsOutline;

    std::mutex lock;
    ScreenFrame frame;
    // The shape given while hidden, for the next show.
    std::optional<QRegion> pendingShape;
    // The shape given on the UI thread while the window shows, for the frame that follows it, so
    // that both reach the server in one batch.
    std::optional<QRegion> queuedShape;
    // The outline the server has, in device pixels, and the one it narrows to once the frame
    // being drawn has cleared what the outline gives up.
    std::optional<QRegion> sentShape;
    std::optional<QRegion> narrowTo;
    // Whether the window shows, for threads other than the UI thread.
    bool shown = false;
    // Whether the toolkit has painted the window since it last showed and is not painting it:
    // its paint draws the held frame, which must then be the one on the screen, not one held back
    // for later.
    bool toolkitPainted = false;
    // The part of the window on the screen, in the window's device pixels: nothing else is drawn,
    // as the server would throw it away, and a large picture would hold up the exit meanwhile.
    QRect onScreen;
    // The window's own connection for pixels and outline, from its first show; none off X11, or
    // once it has failed.
    std::unique_ptr<x11::FrameOutput> output;
    // The frame the output last drew whole and where the window then lay on the screen: the same
    // frame handed in again (a picture of one frame, or a repeat) is on screen already.
    std::uint64_t shownKey = 0;
    QRect shownArea;
    // The outlines of the picture's frames as the toolkit's regions, by the mask they were
    // converted from, each with the frame it came with and the key that names it on the output:
    // a picture's frames come again every loop, each with the same mask, which is converted once.
    struct Outline {
        std::uint64_t frameKey = 0;
        QRegion shape;
        std::uint64_t key = 0;
    };
    std::unordered_map<const Region *, Outline> outlines;
    std::size_t outlineRects = 0;
    std::uint64_t lastOutlineKey = 0;
    // The key of the outline narrowTo holds, 0 when it has none.
    std::uint64_t narrowKey = 0;
    // Called once the output has failed and been let go of, with why; any thread, under the lock.
    std::function<void(const std::string &)> outputLost;

    // Queues what `area`, in device pixels, spans of the held frame on the output, which is
    // there. Under the lock.
    bool drawOnOutput(const QRect &area)
    {
        return output->drawFrame(frame.key(), frame.size(), area & onScreen, composer());
    }
    bool drawOnOutput() { return drawOnOutput(QRect(QPoint(0, 0), frame.size())); }

    // Sends the held frame to the output's server ahead of an outline, so that the outline, the
    // frame and the outline after it leave in one batch. Under the lock, the output there.
    void prepareOnOutput() { output->prepareFrame(frame.key(), frame.size(), composer()); }

    // Sends what is queued on the output; false when it is gone or has just failed. Under the
    // lock.
    bool flushOutput() { return output != nullptr && output->flush() && outputWorks(); }

    x11::FrameOutput::Composer composer()
    {
        return [this](const QRect &part) -> const QImage & {
            return frame.composed(part);
        };
    }

    // Whether the output is there and works. A failed one is let go of here, so the window goes
    // back to the toolkit's connection instead of drawing into a dead one. Under the lock.
    bool outputWorks()
    {
        if (output == nullptr)
            return false;
        if (!output->fault())
            return true;
        const std::string why = *output->fault();
        output.reset();
        outputLost(why);
        return false;
    }

    // UI thread: holds `next` and draws it, with the outline setShape() queued, on the window's
    // own connection where there is one, else through the toolkit.
    void holdFrame(const frame::Frame &next);

    // Lets go of the frame held, which will not be shown again.
    void releaseFrame();

    // Any thread: holds `next` and draws it with its outline on the window's own connection;
    // false when there is none, and the UI thread's calls must do it. With `due`, the server
    // holds the frame back until then, where it may; false, doing nothing, where it may not.
    bool presentFromWorkerThread(
        const frame::Frame &next, const Region *shape, std::optional<std::size_t> maxRects,
        std::optional<std::chrono::steady_clock::time_point> due = std::nullopt);

    // Any thread: sends the frames held back, which wait to leave together.
    void sendHeldBack();

    // Whether a frame and its outline may wait on the server: only what needs no answer from it,
    // which would wait too, in a few small requests, and only while no paint of the toolkit's
    // may come; under the lock.
    bool mayHoldBack(const frame::Frame &next, const std::optional<Outline> &outline);

    // Takes back the frames held on the server for later; with `showHeld`, the window then shows
    // the held frame, the last handed in, at once, outline and all, so a paint of it matches what
    // the server shows. Under the lock.
    void takeBackHeldFrames(bool showHeld);

    // UI thread: makes `shape` the window's outline, with the next frame where one follows.
    void setShape(const QRegion &shape);

    // Sends the outline setShape() queued when no frame came to take it.
    void sendQueuedShape();

    // The outline `shape` gives `next`, converted the first time they come together; under the
    // lock.
    Outline outlineOf(const frame::Frame &next, const Region &shape,
                      std::optional<std::size_t> maxRects);

    // The masks the outlines were converted from go with their picture; under the lock.
    void forgetOutlines();

    // Whether the window's pixels are the held frame as the worker drew it, which is also their
    // background: the server itself has repainted whatever was uncovered since, so a repaint
    // would send the same pixels again.
    bool showsHeldFrame();

    // The outline the UI thread gave for the next frame, which goes with it; under the lock.
    std::optional<QRegion> takeQueuedShape();

    // Under the frame's lock; `shape` in logical pixels.
    void applyShape(const QRegion &shape);

    // The outline for the frame about to be drawn, under the frame's lock. The X server clips a
    // window's pixels to its outline, so with transparent cut-out pixels the outline first takes
    // in the old one too: the new frame's transparent pixels then reach what the new outline
    // gives up, which a compositor that shows the whole buffer would otherwise show with the old
    // frame's pixels. narrowOutline() ends it once the frame is drawn.
    // `key` names the outline on the output, 0 for none.
    void widenOutline(const QRegion &shape, std::uint64_t key = 0);

    void narrowOutline();

    // Under the frame's lock; `device` in device pixels, named `key` on the output (0: none),
    // where the scale it was made at is the scale of the frames the output keeps. Off X11 (the
    // tests' offscreen platform) the toolkit's mask does the same job.
    void sendShape(const QRegion &device, std::uint64_t key = 0);

    // The depth of the window's pixels on the X server, once it is created; 0 off X11.
    std::uint8_t depth = 0;
    // The outline last given, for the toolkit to take over when the window's own connection
    // fails.
    std::optional<QRegion> lastShape;
    // Whether a send of the queued outline is on its way to the event loop.
    bool shapeSendQueued = false;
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
