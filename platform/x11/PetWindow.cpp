#include "platform/PetWindow.h"

#include "HeldFrame.h"
#include "QtPetWindow.h"
#include "QtRegion.h"
#include "ScreenFrame.h"
#include "X11FrameOutput.h"
#include "X11WindowState.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace platform {
namespace {

// How long the window's parent and the screen's window manager must stay unchanged before the
// window's state is sent again: one manager ending and the next taking every window in come as a
// burst of changes.
constexpr int kManagerSettleMs = 150;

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
        , m_held(*this, backgroundRgb, x11::hasShapeExtension())
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // A Wayland compositor does not cut an X window by its outline and shows its whole
        // buffer: with an alpha channel, the cut-out pixels are transparent there too. On X11
        // every window manager and compositing manager cuts by the outline, and a window of the
        // screen's own depth keeps what lies beneath wherever the outline grows before the frame
        // lands, where one with alpha would show its stale pixels. Without outlines the window
        // is a rectangle, which stays opaque.
        if (m_held.cutsOutline() && x11::isX11() && x11::isXWayland())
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
        m_held.onOutputLost([this](const std::string &why) {
            QMetaObject::invokeMethod(
                this, [this, why] { fallBackToToolkit(why); }, Qt::QueuedConnection);
        });
        if (!m_held.cutsOutline() && x11::isX11())
            std::fputs("tumbo: the X server cannot shape windows (no SHAPE extension); the pet "
                       "shows as a rectangle\n",
                       stderr);
    }

    // The native window, the depth its frames are written in and what a change of its state
    // needs, made before the first frame is due: the first show then costs the server's map and
    // little more.
    void prepareNativeWindow()
    {
        create();
        nativeDepth();
        x11::prepareStateChanges(windowHandle());
    }

    void showWith(Activation activation)
    {
        prepareNativeWindow();
        noteOnScreen();
        if (m_held.shown(nativeDepth(), !m_outputFailed) && m_exposeFilter == nullptr)
            m_exposeFilter = std::make_unique<NativeEventFilter>(
                [this](const QByteArray &type, const void *message) {
                    const std::optional<x11::ExposedArea> area =
                        x11::exposedArea(type, message, windowHandle());
                    return area && repaintExposed(*area);
                });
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
        m_held.hidden();
        hide();
    }

    void resizeTo(const QRect &geometry)
    {
        m_placed = geometry;
        const bool resized = geometry.size() != size();
        setGeometry(geometry);
        // The toolkit leaves the native window of a hidden widget where it was until the widget
        // shows, and then not always where the widget is: the window made before its first show
        // is moved with it.
        if (!isVisible() && windowHandle() != nullptr && windowHandle()->geometry() != geometry)
            windowHandle()->setGeometry(geometry);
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
        if (m_held.showsHeldFrame())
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
                x11::OutputPainter painter(m_held, deviceRect());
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

    // The frame the window holds and how frames and outlines reach the screen.
    x11::HeldFrame &held() { return m_held; }

    void startUserTimer(int id, int periodMs)
    {
        stopUserTimer(id);
        m_timers[startTimer(periodMs)] = id;
    }

    void stopUserTimer(int id)
    {
        std::erase_if(m_timers, [this, id](const auto &timer) {
            if (timer.second != id)
                return false;
            killTimer(timer.first);
            return true;
        });
    }

    void requestMoveCursor() { m_moveCursorRequested = true; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // What lies off the screens is never seen: a picture larger than the screen is composed
        // and copied for its visible part only.
        x11::WidgetPainter painter(*this, m_held, event->rect() & logicalOnScreen(), m_background);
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
        x11::OutputPainter painter(m_held, exposed);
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
        m_held.outputFailed();
        update();
    }

    bool hasOutput() { return m_held.hasOutput(); }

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
        m_held.placed(ratio, visible);
    }

    // A window's depth never changes; the toolkit may make a new native window, which is asked
    // anew.
    std::uint8_t nativeDepth()
    {
        const WId id = winId();
        if (id != m_depthOf) {
            m_depth = x11::frameDepth(windowHandle());
            m_depthOf = id;
        }
        return m_depth;
    }

    void reapplyWindowState() { x11::applyPetState(windowHandle(), m_above); }

    PetWindowEvents &m_events;
    QColor m_background;
    x11::HeldFrame m_held;
    bool m_outputFailed = false;
    bool m_repaintQueued = false;
    WId m_depthOf = 0;
    std::uint8_t m_depth = 0;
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
{
    m_widget->prepareNativeWindow();
}

PetWindow::~PetWindow() = default;

void PetWindow::moveWindow(int x, int y, int width, int height, Placing)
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
    m_widget->held().setShape(x11::shapeOutline(shape, m_widget->rect(), m_maxShapeRects));
    return true;
}

void PetWindow::holdFrame(const frame::Frame &frame)
{
    m_widget->held().holdFrame(frame);
}

bool PetWindow::presentFromWorkerThread(const frame::Frame &frame, const Region *shape)
{
    return m_widget->held().presentFromWorkerThread(frame, shape, m_maxShapeRects);
}

void PetWindow::releaseFrame()
{
    m_widget->held().releaseFrame();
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

void PetWindow::killTimer(int id)
{
    m_widget->stopUserTimer(id);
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
