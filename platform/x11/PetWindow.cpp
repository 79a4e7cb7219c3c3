#include "platform/PetWindow.h"

#include "QtPetWindow.h"
#include "QtRegion.h"
#include "ScreenFrame.h"
#include "X11FrameOutput.h"
#include "X11WindowState.h"

#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// Qt keeps an empty mask as "no mask", which would show the whole window; a pixel outside the
// window leaves the X server nothing to show, which is what an empty outline means.
const QRegion kNothingVisible(-1, -1, 1, 1);

// The rectangles of outlines kept converted for the frames that come again, a few megabytes: a
// picture cut finer than that converts the rest of its outlines each time they come.
constexpr std::size_t kKeptOutlineRects = std::size_t{1} << 18;

// How long the window's parent and the screen's window manager must stay unchanged before the
// window's state is sent again: one manager ending and the next taking every window in come as a
// burst of changes.
constexpr int kManagerSettleMs = 150;

// The outline the X server is sent for `shape`; `whole` is the window's rectangle.
QRegion shapeOutline(const Region &shape, const QRect &whole, std::optional<std::size_t> maxRects)
{
    // A shape too long for one request would cost the connection; the whole rectangle shows the
    // frame instead, as when a shape cannot be made at all.
    if (maxRects && static_cast<std::size_t>(shape.rectCount()) > *maxRects)
        return QRegion(whole);
    return shape.isEmpty() ? kNothingVisible : toQRegion(shape);
}

Key keyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
        return Key::Return;
    case Qt::Key_Enter:
        return Key::Enter;
    case Qt::Key_Escape:
        return Key::Escape;
    default:
        return Key::Other;
    }
}

Point clientPoint(const QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

// The window's backing store as an image, when rows can be copied into it as they are: a QPainter
// hands the copy of a picture of a few hundred rows to a pool of threads, which costs more thread
// wake-ups than the copy itself.
QImage *copyableBackingStore(QWidget &widget)
{
    QBackingStore *store = widget.backingStore();
    QPaintDevice *device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const bool opaqueRgb = image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied;
    return opaqueRgb && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

// The frame the window holds and how it reaches the screen. The worker thread hands frames in as
// the UI thread paints, shows and hides, so all of it is under one lock.
struct HeldFrame {
    explicit HeldFrame(std::uint32_t backgroundRgb)
        : frame(backgroundRgb)
    {}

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

    void drawHeldFrame() override
    {
        const std::lock_guard lock(m_held.lock);
        const QImage &frame = m_held.frame.composed(toDevicePixels(m_area, m_held.frame.ratio()));
        if (frame.isNull())
            return;
        const qreal ratio = frame.devicePixelRatio();
        const QRect rows = m_area & QRect(QPoint(0, 0), frame.deviceIndependentSize().toSize());
        QImage *store = ratio == 1.0 ? copyableBackingStore(m_widget) : nullptr;
        if (store != nullptr && store->rect().contains(rows)) {
            const auto bytes = static_cast<std::size_t>(rows.width()) * 4u;
            const auto offset = static_cast<std::ptrdiff_t>(rows.left()) * 4;
            for (int y = rows.top(); y <= rows.bottom(); ++y)
                std::memcpy(store->scanLine(y) + offset, frame.constScanLine(y) + offset, bytes);
        } else {
            QPainter(&m_widget).drawImage(QRectF(rows), frame, QRectF(toDevicePixels(rows, ratio)));
        }
        m_drawn = rows;
    }

    // Erases what the frame did not cover.
    void fillRest()
    {
        if (m_drawn == m_area)
            return;
        QPainter painter(&m_widget);
        painter.setClipRegion(QRegion(m_area).subtracted(m_drawn));
        painter.fillRect(m_area, m_background);
    }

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

    void drawHeldFrame() override
    {
        const std::lock_guard lock(m_held.lock);
        const QRect rows = QRect(QPoint(0, 0), m_held.frame.size()) & m_area;
        if (rows.isEmpty() || !m_held.outputWorks() || !m_held.drawOnOutput(rows))
            return;
        m_drawn = rows;
    }

    void fillRest()
    {
        const std::lock_guard lock(m_held.lock);
        if (!m_held.outputWorks())
            return;
        m_held.output->fill(QRegion(m_area & m_held.onScreen).subtracted(m_drawn),
                            m_held.frame.backgroundPixel());
        // The frame and the fill leave together; a failure is seen now, not at the next frame.
        m_held.flushOutput();
    }

private:
    HeldFrame &m_held;
    QRect m_area;
    QRect m_drawn;
};

// Hands the toolkit's native events to a handler before the toolkit sees them; true from the
// handler keeps an event from the toolkit.
class NativeEventFilter final : public QAbstractNativeEventFilter {
public:
    using Handler = std::function<bool(const QByteArray &eventType, const void *message)>;
    explicit NativeEventFilter(Handler handler)
        : m_handler(std::move(handler))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~NativeEventFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    NativeEventFilter(const NativeEventFilter &) = delete;
    NativeEventFilter &operator=(const NativeEventFilter &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        return m_handler(eventType, message);
    }

private:
    Handler m_handler;
};

} // namespace

class PetWindow::Widget final : public QWidget {
public:
    Widget(PetWindowEvents &events, std::uint32_t backgroundRgb)
        : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::FramelessWindowHint)
        , m_events(events)
        , m_background(QColor::fromRgb(backgroundRgb))
        , m_held(backgroundRgb)
        , m_shapes(x11::hasShapeExtension() ? Shapes::Outline : Shapes::None)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // A Wayland compositor does not cut an X window by its outline and shows its whole
        // buffer: with an alpha channel, the cut-out pixels are transparent there too. On X11
        // every window manager and compositing manager cuts by the outline, and a window of the
        // screen's own depth keeps what lies beneath wherever the outline grows before the frame
        // lands, where one with alpha would show its stale pixels. Without outlines the window
        // is a rectangle, which stays opaque.
        if (m_shapes == Shapes::Outline && x11::isX11() && x11::isXWayland())
            setAttribute(Qt::WA_TranslucentBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        m_managerSettled.setSingleShot(true);
        m_managerSettled.setInterval(kManagerSettleMs);
        connect(&m_managerSettled, &QTimer::timeout, this, [this] {
            if (!isVisible())
                return;
            reapplyWindowState();
            // Where the program last put it: the toolkit's own idea of the position is the
            // frame's offset for a moment after a reparenting manager takes the window in. On a
            // scaled screen the toolkit keeps positions in its own units.
            if (m_placed && devicePixelRatioF() == 1.0)
                x11::moveTo(windowHandle(), m_placed->topLeft());
        });
        setWindowTitle(QStringLiteral("Tumbo"));
        m_held.outputLost = [this](const std::string &why) {
            QMetaObject::invokeMethod(
                this, [this, why] { fallBackToToolkit(why); }, Qt::QueuedConnection);
        };
        if (m_shapes == Shapes::None && x11::isX11())
            std::fputs("tumbo: the X server cannot shape windows (no SHAPE extension); the pet "
                       "shows as a rectangle\n",
                       stderr);
    }

    void holdFrame(const frame::Frame &frame)
    {
        const std::lock_guard lock(m_held.lock);
        m_held.frame.hold(frame);
        m_held.shownKey = 0;
        // The UI thread is handed the first frame of each picture; the frames the server keeps
        // of the last picture will not be shown again, nor will their outlines.
        forgetOutlines();
        if (m_held.outputWorks())
            m_held.output->forgetFrames();
        if (!m_held.shown)
            return;
        // Straight to the window where the X server takes the pixels as they are; the toolkit's
        // paint would cost a round trip to the server and two thread wake-ups more a frame.
        if (m_held.outputWorks()) {
            m_held.prepareOnOutput();
            if (const std::optional<QRegion> shape = takeQueuedShape())
                widenOutline(*shape);
            const bool drawn = m_held.drawOnOutput();
            narrowOutline();
            if (m_held.flushOutput() && drawn)
                return;
        }
        if (const std::optional<QRegion> shape = takeQueuedShape())
            widenOutline(*shape);
        if (!x11::putFrame(windowHandle(), m_depth, m_held.frame.composed(m_held.onScreen),
                           m_held.onScreen))
            update();
        narrowOutline();
    }

    // Lets go of the frame held, which will not be shown again.
    void releaseFrame()
    {
        const std::lock_guard lock(m_held.lock);
        m_held.frame.clear();
        m_held.shownKey = 0;
        forgetOutlines();
        if (m_held.outputWorks()) {
            m_held.output->forgetFrames();
            m_held.flushOutput();
        }
    }

    bool presentFromWorkerThread(const frame::Frame &frame, const Region *shape,
                                 std::optional<std::size_t> maxRects)
    {
        const std::lock_guard lock(m_held.lock);
        if (!m_held.outputWorks())
            return false;
        if (shape == nullptr && m_held.shown && frame.cacheKey() == m_held.shownKey &&
            m_held.shownArea == m_held.onScreen)
            return true;
        const std::optional<HeldFrame::Outline> given =
            shape != nullptr ? std::optional(outlineOf(frame, *shape, maxRects)) : std::nullopt;
        if (given) {
            m_held.frame.setOutline(given->shape);
            m_lastShape = given->shape;
        }
        m_held.frame.hold(frame);
        m_held.shownKey = 0;
        // An outline the UI thread gave and no frame has yet drawn goes with this frame, unless
        // the frame brings its own.
        const std::optional<QRegion> queued = takeQueuedShape();
        const QRegion *outline = given ? &given->shape : queued ? &*queued : nullptr;
        if (!m_held.shown) {
            if (outline != nullptr && m_shapes == Shapes::Outline)
                m_held.pendingShape = *outline;
            return true;
        }
        // The outline, the frame and the narrowed outline leave in one flush, so nothing sees
        // the window between them.
        m_held.prepareOnOutput();
        if (outline != nullptr && m_shapes == Shapes::Outline)
            widenOutline(*outline, given ? given->key : 0);
        const bool drawn = m_held.drawOnOutput();
        narrowOutline();
        if (m_held.flushOutput() && drawn) {
            m_held.shownKey = frame.cacheKey();
            m_held.shownArea = m_held.onScreen;
            return true;
        }
        // A failed output gave nothing: the frame goes the toolkit's way, outline and all.
        if (m_held.output == nullptr)
            return false;
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
        return true;
    }

    void setShape(const QRegion &shape)
    {
        const std::lock_guard lock(m_held.lock);
        m_held.frame.setOutline(shape);
        m_held.shownKey = 0;
        m_lastShape = shape;
        if (m_shapes == Shapes::None)
            return;
        if (!m_held.shown) {
            m_held.pendingShape = shape;
            return;
        }
        m_held.pendingShape.reset();
        if (!m_held.outputWorks()) {
            widenOutline(shape);
            return;
        }
        // The frame that comes with the outline is drawn in the same batch; should none come,
        // the outline is sent once the event loop has the window again.
        m_held.queuedShape = shape;
        if (!std::exchange(m_shapeSendQueued, true))
            QMetaObject::invokeMethod(
                this, [this] { sendQueuedShape(); }, Qt::QueuedConnection);
    }

    void sendQueuedShape()
    {
        const std::lock_guard lock(m_held.lock);
        m_shapeSendQueued = false;
        const std::optional<QRegion> shape = takeQueuedShape();
        if (!shape)
            return;
        if (!m_held.shown) {
            m_held.pendingShape = shape;
            return;
        }
        widenOutline(*shape);
        narrowOutline();
        m_held.flushOutput();
    }

    void showWith(Activation activation)
    {
        create();
        m_depth = x11::frameDepth(windowHandle());
        noteOnScreen();
        {
            const std::lock_guard lock(m_held.lock);
            m_held.frame.setCutout(m_depth == 32 ? Cutout::Transparent : Cutout::Background);
            if (m_held.output == nullptr && !m_outputFailed) {
                m_held.output = x11::FrameOutput::open(windowHandle());
                if (m_held.output != nullptr)
                    m_exposeFilter = std::make_unique<NativeEventFilter>(
                        [this](const QByteArray &type, const void *message) {
                            const std::optional<x11::ExposedArea> area =
                                x11::exposedArea(type, message, windowHandle());
                            return area && repaintExposed(*area);
                        });
            }
            if (m_held.pendingShape) {
                // In place before the window maps, so no frame shows uncut.
                applyShape(*m_held.pendingShape);
                m_held.pendingShape.reset();
                if (m_held.outputWorks()) {
                    m_held.output->sync();
                    m_held.outputWorks();
                }
            }
            m_held.shown = true;
        }
        if (m_managerWatch == nullptr && x11::isX11())
            m_managerWatch = std::make_unique<NativeEventFilter>(
                [this](const QByteArray &type, const void *message) {
                    if (x11::isWindowManagerChange(type, message, windowHandle()))
                        m_managerSettled.start();
                    return false;
                });
        setAttribute(Qt::WA_ShowWithoutActivating, activation == Activation::NoActivate);
        show();
        reapplyWindowState();
    }

    void hideWindow()
    {
        {
            const std::lock_guard lock(m_held.lock);
            m_held.shown = false;
            m_held.shownKey = 0;
            if (m_held.queuedShape)
                m_held.pendingShape = takeQueuedShape();
        }
        hide();
    }

    void resizeTo(const QRect &geometry)
    {
        m_placed = geometry;
        const bool resized = geometry.size() != size();
        setGeometry(geometry);
        noteOnScreen();
        // The next frames go on the window's own connection; they must find the new size.
        if (resized && isVisible() && hasOutput())
            x11::syncToolkit();
    }

    void invalidateAll()
    {
        noteOnScreen();
        if (!hasOutput() || !isVisible()) {
            update();
            return;
        }
        if (showsHeldFrame())
            return;
        if (m_repaintQueued)
            return;
        m_repaintQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_repaintQueued = false;
                if (!isVisible())
                    return;
                if (!hasOutput()) {
                    update();
                    return;
                }
                OutputPainter painter(m_held, deviceRect());
                m_events.OnPaint(painter);
                painter.fillRest();
            },
            Qt::QueuedConnection);
    }

    void setAbove(bool above)
    {
        m_above = above;
        if (isVisible())
            x11::setAbove(windowHandle(), above);
    }

    void startUserTimer(int id, int periodMs) { m_timers[startTimer(periodMs)] = id; }

    void requestMoveCursor() { m_moveCursorRequested = true; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // What lies off the screens is never seen: a picture larger than the screen is composed
        // and copied for its visible part only.
        WidgetPainter painter(*this, m_held, event->rect() & logicalOnScreen(), m_background);
        m_events.OnPaint(painter);
        painter.fillRest();
    }

    void moveEvent(QMoveEvent *) override { noteOnScreen(); }
    void resizeEvent(QResizeEvent *) override { noteOnScreen(); }

    void mousePressEvent(QMouseEvent *event) override
    {
        dispatchMouse(event, [&] {
            if (event->button() == Qt::LeftButton)
                m_events.OnLButtonDown(clientPoint(event));
        });
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        dispatchMouse(event, [&] {
            if (event->button() == Qt::LeftButton)
                m_events.OnLButtonUp(clientPoint(event));
            else if (event->button() == Qt::RightButton)
                m_events.OnRButtonUp(clientPoint(event));
        });
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        dispatchMouse(event, [&] {
            if (event->button() == Qt::LeftButton)
                m_events.OnLButtonDblClk(clientPoint(event));
        });
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        dispatchMouse(event, [&] { m_events.OnMouseMove(clientPoint(event)); });
    }

    void leaveEvent(QEvent *) override { m_events.OnMouseLeave(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_events.PreTranslateMessage(keyOf(event->key())))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

    void timerEvent(QTimerEvent *event) override
    {
        const auto it = m_timers.find(event->timerId());
        if (it != m_timers.end())
            m_events.OnTimer(it->second);
    }

    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        m_events.OnClose();
    }

private:
    enum class Shapes { Outline, None };

    // The move cursor lasts for the mouse event that asked for it, as a cursor set while
    // handling a move does on other desktops; the next event without the request restores it.
    template<typename Handler> void dispatchMouse(QMouseEvent *event, Handler handler)
    {
        m_moveCursorRequested = false;
        handler();
        event->accept();
        if (m_moveCursorRequested && !m_moveCursorShown)
            setCursor(Qt::SizeAllCursor);
        else if (!m_moveCursorRequested && m_moveCursorShown)
            unsetCursor();
        m_moveCursorShown = m_moveCursorRequested;
    }

    // The outline `shape` gives `frame`, converted the first time they come together; under the
    // lock.
    HeldFrame::Outline outlineOf(const frame::Frame &frame, const Region &shape,
                                 std::optional<std::size_t> maxRects)
    {
        const QRect whole(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
        auto kept = m_held.outlines.find(&shape);
        if (kept != m_held.outlines.end() && kept->second.frameKey == frame.cacheKey())
            return kept->second;
        HeldFrame::Outline outline{frame.cacheKey(), shapeOutline(shape, whole, maxRects), 0};
        const auto rects = static_cast<std::size_t>(outline.shape.rectCount());
        if (outline.frameKey == 0 || m_held.outlineRects + rects > kKeptOutlineRects)
            return outline;
        outline.key = ++m_held.lastOutlineKey;
        if (kept != m_held.outlines.end())
            m_held.outlineRects -= static_cast<std::size_t>(kept->second.shape.rectCount());
        m_held.outlines.insert_or_assign(&shape, outline);
        m_held.outlineRects += rects;
        return outline;
    }

    // The masks the outlines were converted from go with their picture; under the lock.
    void forgetOutlines()
    {
        m_held.outlines.clear();
        m_held.outlineRects = 0;
    }

    // Whether the window's pixels are the held frame as the worker drew it, which is also their
    // background: the server itself has repainted whatever was uncovered since, so a repaint
    // would send the same pixels again.
    bool showsHeldFrame()
    {
        const std::lock_guard lock(m_held.lock);
        return m_held.shown && m_held.shownKey != 0 && m_held.shownKey == m_held.frame.key() &&
               m_held.shownArea == m_held.onScreen && m_held.outputWorks() &&
               m_held.output->isBackground(m_held.shownKey);
    }

    // The outline the UI thread gave for the next frame, which goes with it; under the lock.
    std::optional<QRegion> takeQueuedShape()
    {
        std::optional<QRegion> shape = std::move(m_held.queuedShape);
        m_held.queuedShape.reset();
        return shape;
    }

    // A window already on screen repaints what the server asks for on its own connection, and
    // then asks for no more: the frames it draws there are the window's background from then on,
    // which the server paints wherever the window is uncovered, a grown outline's pixels among
    // them. A frame too large to be kept there is drawn whole at the next frame or the timer's
    // repaint. The first exposure after a show stays the toolkit's, which tracks it.
    bool repaintExposed(const x11::ExposedArea &area)
    {
        if (!isVisible() || !windowHandle()->isExposed() || !hasOutput())
            return false;
        m_exposed |= area.rect;
        if (!area.last)
            return true;
        noteOnScreen();
        const QRect exposed = std::exchange(m_exposed, QRect()) & deviceRect();
        OutputPainter painter(m_held, exposed);
        m_events.OnPaint(painter);
        painter.fillRest();
        if (!std::exchange(m_exposuresDropped, true))
            x11::selectExposures(windowHandle(), false);
        return true;
    }

    // The window's own connection failed: the toolkit's takes over, with the outline the window
    // had, and the frame is painted again through it.
    void fallBackToToolkit(const std::string &why)
    {
        m_outputFailed = true;
        m_exposeFilter.reset();
        // The toolkit repaints what is uncovered from now on.
        if (std::exchange(m_exposuresDropped, false))
            x11::selectExposures(windowHandle(), true);
        if (x11::isX11())
            std::fprintf(stderr,
                         "tumbo: the window's own X connection failed (%s); frames go through "
                         "the toolkit's from now on\n",
                         why.c_str());
        {
            const std::lock_guard lock(m_held.lock);
            if (m_lastShape && m_shapes == Shapes::Outline && m_held.shown)
                applyShape(*m_lastShape);
        }
        update();
    }

    bool hasOutput()
    {
        const std::lock_guard lock(m_held.lock);
        return m_held.outputWorks();
    }

    // The part of the window on the screens, in its logical pixels.
    QRect logicalOnScreen() const
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? rect() & screen->virtualGeometry().translated(-pos()) : rect();
    }

    // The window in its device pixels, which the X server counts in.
    QRect deviceRect() const { return toDevicePixels(rect(), devicePixelRatioF()); }

    // The part of the window on the screens and the scale it is drawn at, for the threads that
    // draw it.
    void noteOnScreen()
    {
        const qreal ratio = devicePixelRatioF();
        const QRect visible = toDevicePixels(logicalOnScreen(), ratio);
        const std::lock_guard lock(m_held.lock);
        if (ratio != m_held.frame.ratio()) {
            // The frames the server keeps are of the old size.
            m_held.frame.setRatio(ratio);
            if (m_held.outputWorks())
                m_held.output->forgetFrames();
        }
        m_held.onScreen = visible;
    }

    // Under the frame's lock; `shape` in logical pixels.
    void applyShape(const QRegion &shape)
    {
        m_held.narrowTo.reset();
        sendShape(toDevicePixels(shape, m_held.frame.ratio()));
    }

    // The outline for the frame about to be drawn, under the frame's lock. The X server clips a
    // window's pixels to its outline, so with transparent cut-out pixels the outline first takes
    // in the old one too: the new frame's transparent pixels then reach what the new outline
    // gives up, which a compositor that shows the whole buffer would otherwise show with the old
    // frame's pixels. narrowOutline() ends it once the frame is drawn.
    // `key` names the outline on the output, 0 for none.
    void widenOutline(const QRegion &shape, std::uint64_t key = 0)
    {
        const QRegion device = toDevicePixels(shape, m_held.frame.ratio());
        const bool widen = m_held.frame.cutout() == Cutout::Transparent && m_held.sentShape &&
                           !m_held.sentShape->subtracted(device).isEmpty();
        m_held.narrowTo.reset();
        if (widen) {
            m_held.narrowTo = device;
            m_held.narrowKey = key;
        }
        sendShape(widen ? device.united(*m_held.sentShape) : device, widen ? 0 : key);
    }

    void narrowOutline()
    {
        if (const std::optional<QRegion> device = std::exchange(m_held.narrowTo, std::nullopt))
            sendShape(*device, m_held.narrowKey);
    }

    // Under the frame's lock; `device` in device pixels, named `key` on the output (0: none),
    // where the scale it was made at is the scale of the frames the output keeps. Off X11 (the
    // tests' offscreen platform) the toolkit's mask does the same job.
    void sendShape(const QRegion &device, std::uint64_t key = 0)
    {
        m_held.sentShape = device;
        if (m_held.outputWorks())
            m_held.output->setShape(device, key);
        else if (!x11::setShape(windowHandle(), device))
            setMask(device);
    }

    void reapplyWindowState()
    {
        x11::skipTaskbarAndPager(windowHandle());
        x11::showOnAllDesktops(windowHandle());
        x11::setAbove(windowHandle(), m_above);
    }

    PetWindowEvents &m_events;
    QColor m_background;
    HeldFrame m_held;
    const Shapes m_shapes;
    // The depth of the window's pixels on the X server, once it is created; 0 off X11.
    std::uint8_t m_depth = 0;
    // The outline last given, for the toolkit to take over when the window's own connection
    // fails. Under the frame's lock.
    std::optional<QRegion> m_lastShape;
    bool m_outputFailed = false;
    bool m_repaintQueued = false;
    // Under the frame's lock.
    bool m_shapeSendQueued = false;
    std::unique_ptr<NativeEventFilter> m_exposeFilter;
    // A window manager that takes over reads the window's state afresh, and one that ends may
    // leave it changed: once the changes have settled, the state is sent again.
    std::unique_ptr<NativeEventFilter> m_managerWatch;
    QTimer m_managerSettled;
    // The geometry the program last gave the window.
    std::optional<QRect> m_placed;
    // The exposed rectangles of a series not yet ended.
    QRect m_exposed;
    bool m_exposuresDropped = false;
    std::map<int, int> m_timers;
    bool m_above = false;
    bool m_moveCursorRequested = false;
    bool m_moveCursorShown = false;
};

PetWindow::PetWindow(PetWindowEvents &events, std::uint32_t backgroundRgb)
    : m_events(events)
    , m_widget(std::make_unique<Widget>(events, backgroundRgb))
    , m_maxShapeRects(x11::maxShapeRectangles())
{}

PetWindow::~PetWindow() = default;

void PetWindow::moveWindow(int x, int y, int width, int height)
{
    m_widget->resizeTo(QRect(x, y, width, height));
}

Rect PetWindow::windowRect() const
{
    QRect r = m_widget->geometry();
    // Where the window really is, which a window manager may not have said; on a scaled screen
    // the toolkit's position, which it keeps in its own units.
    if (m_widget->isVisible() && m_widget->devicePixelRatioF() == 1.0)
        if (const std::optional<QPoint> position = x11::windowPosition(m_widget->windowHandle()))
            r.moveTopLeft(*position);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool PetWindow::setShape(const Region &shape)
{
    m_widget->setShape(shapeOutline(shape, m_widget->rect(), m_maxShapeRects));
    return true;
}

void PetWindow::holdFrame(const frame::Frame &frame)
{
    m_widget->holdFrame(frame);
}

bool PetWindow::presentFromWorkerThread(const frame::Frame &frame, const Region *shape)
{
    return m_widget->presentFromWorkerThread(frame, shape, m_maxShapeRects);
}

void PetWindow::releaseFrame()
{
    m_widget->releaseFrame();
}

void PetWindow::invalidate()
{
    m_widget->invalidateAll();
}

void PetWindow::show(Activation activation)
{
    m_widget->showWith(activation);
}

void PetWindow::hide()
{
    m_widget->hideWindow();
}

bool PetWindow::isVisible() const
{
    return m_widget->isVisible();
}

void PetWindow::setTopmost(Topmost topmost)
{
    m_widget->setAbove(topmost == Topmost::On);
}

void PetWindow::setForeground()
{
    m_widget->raise();
    m_widget->activateWindow();
}

void PetWindow::setMoveCursor()
{
    m_widget->requestMoveCursor();
}

void PetWindow::setTimer(int id, int periodMs)
{
    m_widget->startUserTimer(id, periodMs);
}

void PetWindow::postCommand(int id)
{
    QMetaObject::invokeMethod(
        m_widget.get(), [this, id] { m_events.OnCommand(id); }, Qt::QueuedConnection);
}

QWidget *toolkitWidget(const PetWindow &window)
{
    return &window.native();
}

} // namespace platform
