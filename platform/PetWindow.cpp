#include "PetWindow.h"

#include "ScreenFrame.h"
#include "X11WindowState.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <map>
#include <optional>

namespace platform {
namespace {

// Qt keeps an empty mask as "no mask", which would show the whole window; a pixel outside the
// window leaves the X server nothing to show, which is what an empty outline means.
const QRegion kNothingVisible(-1, -1, 1, 1);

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

// Paints the held frame into the area being repainted, and the background wherever it does not.
class WidgetPainter final : public FramePainter {
public:
    WidgetPainter(QWidget &widget, ScreenFrame &frame, const QRect &area, const QColor &background)
        : m_widget(widget)
        , m_frame(frame)
        , m_area(area)
        , m_background(background)
    {}

    void drawHeldFrame() override
    {
        const QImage &frame = m_frame.composed();
        if (frame.isNull())
            return;
        const QRect rows = m_area & frame.rect();
        if (QImage *store = copyableBackingStore(m_widget); store && store->rect().contains(rows)) {
            const auto bytes = static_cast<std::size_t>(rows.width()) * 4u;
            const auto offset = static_cast<std::ptrdiff_t>(rows.left()) * 4;
            for (int y = rows.top(); y <= rows.bottom(); ++y)
                std::memcpy(store->scanLine(y) + offset, frame.constScanLine(y) + offset, bytes);
        } else {
            QPainter(&m_widget).drawImage(rows.topLeft(), frame, rows);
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
    ScreenFrame &m_frame;
    QRect m_area;
    QColor m_background;
    QRect m_drawn;
};

} // namespace

class PetWindow::Widget final : public QWidget {
public:
    Widget(PetWindowEvents &events, std::uint32_t backgroundRgb)
        : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::FramelessWindowHint)
        , m_events(events)
        , m_background(QColor::fromRgb(backgroundRgb))
        , m_frame(backgroundRgb)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Tumbo"));
    }

    void holdFrame(const QImage &frame)
    {
        m_frame.hold(frame);
        if (!isVisible())
            return;
        // Straight to the window where the X server takes the pixels as they are; the toolkit's
        // paint would cost a round trip to the server and two thread wake-ups more a frame.
        if (!x11::putFrame(windowHandle(), m_frame.composed()))
            update();
    }

    void setShape(const QRegion &shape)
    {
        if (!isVisible()) {
            m_pendingShape = shape;
            return;
        }
        m_pendingShape.reset();
        applyShape(shape);
    }

    void showWith(Activation activation)
    {
        if (m_pendingShape) {
            // Before the window maps, so no frame shows uncut.
            create();
            applyShape(*m_pendingShape);
            m_pendingShape.reset();
        }
        setAttribute(Qt::WA_ShowWithoutActivating, activation == Activation::NoActivate);
        show();
        reapplyWindowState();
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
        WidgetPainter painter(*this, m_frame, event->rect() & rect(), m_background);
        m_events.OnPaint(painter);
        painter.fillRest();
    }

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
        if (m_events.PreTranslateMessage(event->key()))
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

    // Off X11 (the tests' offscreen platform) the toolkit's mask does the same job.
    void applyShape(const QRegion &shape)
    {
        if (!x11::setShape(windowHandle(), shape))
            setMask(shape);
    }

    void reapplyWindowState()
    {
        x11::skipTaskbarAndPager(windowHandle());
        x11::showOnAllDesktops(windowHandle());
        x11::setAbove(windowHandle(), m_above);
    }

    PetWindowEvents &m_events;
    QColor m_background;
    ScreenFrame m_frame;
    // The shape given while hidden, for the next show.
    std::optional<QRegion> m_pendingShape;
    std::map<int, int> m_timers;
    bool m_above = false;
    bool m_moveCursorRequested = false;
    bool m_moveCursorShown = false;
};

PetWindow::PetWindow(PetWindowEvents &events, std::uint32_t backgroundRgb)
    : m_events(events)
    , m_widget(std::make_unique<Widget>(events, backgroundRgb))
{}

PetWindow::~PetWindow() = default;

void PetWindow::moveWindow(int x, int y, int width, int height)
{
    m_widget->setGeometry(x, y, width, height);
}

Rect PetWindow::windowRect() const
{
    const QRect r = m_widget->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool PetWindow::setShape(const Region &shape)
{
    // A shape too long for one request would cost the connection; the whole rectangle shows the
    // frame instead, as when a shape cannot be made at all.
    const std::optional<std::size_t> limit = x11::maxShapeRectangles();
    if (limit && static_cast<std::size_t>(shape.rectCount()) > *limit) {
        m_widget->setShape(QRegion(m_widget->rect()));
        return true;
    }
    m_widget->setShape(shape.isEmpty() ? kNothingVisible : shape.toQRegion());
    return true;
}

void PetWindow::holdFrame(const QImage &frame)
{
    m_widget->holdFrame(frame);
}

void PetWindow::invalidate()
{
    m_widget->update();
}

void PetWindow::show(Activation activation)
{
    m_widget->showWith(activation);
}

void PetWindow::hide()
{
    m_widget->hide();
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

QWidget *PetWindow::widget() const
{
    return m_widget.get();
}

} // namespace platform
