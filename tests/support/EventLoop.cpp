/*
 * Runs Qt's event loop for the tests by arming timers before exec, which then blocks until one of
 * them ends it. The exit code carries the result: 0 when the awaited thing happened, 1 when the
 * limit came first. Waiting for a wake-up builds on the general wait, and the nested loop runs
 * inside a timer handler of the outer one.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace {

// Swallows socket activations, the wake-ups of the Linux EventLoopSignal's eventfd, which stays
// readable and so wakes the loop again until it is read.
class SocketActivationCatcher : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::SockAct)
            return QObject::eventFilter(watched, event);
        seen = true;
        return true;
    }
};

} // namespace

bool runEventLoopUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QTimer poll;
    // The condition is first checked once the loop runs, so even one that already holds costs a
    // turn of the loop.
    QObject::connect(&poll, &QTimer::timeout, [&done] {
        if (done())
            QCoreApplication::quit();
    });
    poll.start(1);
    // Owned by this call, so the limit ends with it and cannot end a later wait.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(limit);
    return QCoreApplication::exec() == 0;
}

void runEventLoopFor(std::chrono::milliseconds length)
{
    QTimer::singleShot(length, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

void processPendingEvents()
{
    QCoreApplication::processEvents();
}

bool swallowSignalWakeUp(std::chrono::milliseconds limit)
{
    SocketActivationCatcher catcher;
    QCoreApplication::instance()->installEventFilter(&catcher);
    // The filter sits on the application, so an activation of any notifier on its thread counts,
    // and more may be swallowed before the next poll ends the wait.
    const bool seen = runEventLoopUntil([&catcher] { return catcher.seen; }, limit);
    QCoreApplication::instance()->removeEventFilter(&catcher);
    return seen;
}

class NestedEventLoop::Impl {
public:
    QEventLoop *loop = nullptr;
};

NestedEventLoop::NestedEventLoop()
    : m_impl(std::make_unique<Impl>())
{}

NestedEventLoop::~NestedEventLoop() = default;

bool NestedEventLoop::run(const std::function<void()> &starting, std::chrono::milliseconds limit)
{
    bool quit = false;
    QTimer::singleShot(0, [&] {
        QEventLoop nested;
        m_impl->loop = &nested;
        starting();
        // With the nested loop as its context, the timer is dropped when that loop is destroyed
        // and cannot fire into a dead object.
        QTimer::singleShot(limit, &nested, [&nested] { nested.exit(1); });
        quit = nested.exec() == 0;
        // Cleared while the loop still exists, so isRunning and quit never follow a pointer to a
        // finished one.
        m_impl->loop = nullptr;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return quit;
}

bool NestedEventLoop::isRunning() const
{
    return m_impl->loop != nullptr && m_impl->loop->isRunning();
}

void NestedEventLoop::quit()
{
    if (m_impl->loop != nullptr)
        m_impl->loop->quit();
}
