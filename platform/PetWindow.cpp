#include "PetWindow.h"

#include "X11WindowState.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

#include <map>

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

class WidgetPainter final : public FramePainter {
public:
    explicit WidgetPainter(QPainter &painter)
        : m_painter(painter)
    {}
    void drawFrame(const QImage &frame) override { m_painter.drawImage(0, 0, frame); }

private:
    QPainter &m_painter;
};

} // namespace

class PetWindow::Widget final : public QWidget {
public:
    Widget(PetWindowEvents &events, std::uint32_t backgroundRgb)
        : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::FramelessWindowHint)
        , m_events(events)
        , m_background(QColor::fromRgb(backgroundRgb))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("Tumbo"));
    }

    void drawNow(const QImage &frame)
    {
        m_workerFrame = frame;
        repaint();
        m_workerFrame = QImage();
    }

    void showWith(Activation activation)
    {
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
    bool above() const { return m_above; }

    void startUserTimer(int id, int periodMs) { m_timers[startTimer(periodMs)] = id; }

    void requestMoveCursor() { m_moveCursorRequested = true; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        if (!m_workerFrame.isNull()) {
            painter.drawImage(0, 0, m_workerFrame);
            return;
        }
        WidgetPainter framePainter(painter);
        m_events.OnPaint(framePainter);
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

    void reapplyWindowState()
    {
        x11::skipTaskbarAndPager(windowHandle());
        x11::showOnAllDesktops(windowHandle());
        x11::setAbove(windowHandle(), m_above);
    }

    PetWindowEvents &m_events;
    QColor m_background;
    QImage m_workerFrame;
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
    m_widget->setMask(shape.isEmpty() ? kNothingVisible : shape.toQRegion());
    return true;
}

void PetWindow::drawFrame(const QImage &frame)
{
    m_widget->drawNow(frame);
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

bool PetWindow::isTopmost() const
{
    return m_widget->above();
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
