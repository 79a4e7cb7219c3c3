#include "UiCallChannel.h"

#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

struct UiCallChannel::Pending {
    std::function<void()> work;
    bool waited = false; // a caller blocks in call() until `done`
    bool done = false;
    std::exception_ptr error;
};

UiCallChannel::UiCallChannel()
    : m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_uiThread(QThread::currentThreadId())
{
    if (m_eventFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_notifier = std::make_unique<QSocketNotifier>(m_eventFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UiCallChannel::serveQueued);
}

UiCallChannel::~UiCallChannel()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    for (const auto &pending : m_queue)
        pending->done = true;
    m_queue.clear();
    m_changed.notify_all();
    // The released callers still touch the mutex and condition on their way out.
    m_changed.wait(lock, [this] { return m_waitingCallers == 0; });
    lock.unlock();
    m_notifier.reset();
    ::close(m_eventFd);
}

void UiCallChannel::call(const std::function<void()> &work)
{
    if (QThread::currentThreadId() == m_uiThread) {
        work();
        return;
    }
    const auto pending = std::make_shared<Pending>();
    pending->work = [&work] {
        work();
    };
    pending->waited = true;

    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    m_queue.push_back(pending);
    ++m_waitingCallers;
    signalEventLoop();
    m_changed.notify_all();
    m_changed.wait(lock, [&pending] { return pending->done; });
    --m_waitingCallers;
    m_changed.notify_all();
    lock.unlock();
    if (pending->error)
        std::rethrow_exception(pending->error);
}

void UiCallChannel::post(std::function<void()> work)
{
    auto pending = std::make_shared<Pending>();
    pending->work = std::move(work);

    const std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_queue.push_back(std::move(pending));
    signalEventLoop();
}

void UiCallChannel::serveUntil(const std::function<bool()> &done)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::uint64_t seenWakes = m_wakeCount;
        lock.unlock();
        if (done())
            return;
        lock.lock();
        if (const auto next = findCall(); next != m_queue.end()) {
            const std::shared_ptr<Pending> pending = *next;
            m_queue.erase(next);
            run(*pending, lock);
            continue;
        }
        m_changed.wait(lock, [this, seenWakes] {
            return m_wakeCount != seenWakes || findCall() != m_queue.end();
        });
    }
}

void UiCallChannel::wake()
{
    const std::lock_guard lock(m_mutex);
    ++m_wakeCount;
    m_changed.notify_all();
}

void UiCallChannel::serveQueued()
{
    eventfd_t signals = 0;
    eventfd_read(m_eventFd, &signals);

    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        const std::shared_ptr<Pending> pending = m_queue.front();
        m_queue.pop_front();
        run(*pending, lock);
    }
}

std::deque<std::shared_ptr<UiCallChannel::Pending>>::iterator UiCallChannel::findCall()
{
    return std::find_if(m_queue.begin(), m_queue.end(),
                        [](const std::shared_ptr<Pending> &pending) { return pending->waited; });
}

void UiCallChannel::run(Pending &pending, std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    if (pending.waited) {
        try {
            pending.work();
        } catch (...) {
            pending.error = std::current_exception();
        }
    } else {
        pending.work();
    }
    lock.lock();
    pending.done = true;
    // Woken after the lock is released, so the caller does not wake only to wait for the lock
    // again: on these machines every wake-up costs more than the work of a frame.
    lock.unlock();
    m_changed.notify_all();
    lock.lock();
}

void UiCallChannel::signalEventLoop()
{
    eventfd_write(m_eventFd, 1);
}

} // namespace platform
