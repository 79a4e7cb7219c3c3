/*
 * Carries work to the UI thread through one mutex-guarded queue that is drained in two ways: the
 * signal's callback takes entries in order, while serveUntil() picks out those with a blocked
 * caller. Both pass the entry to run(), which releases the mutex around the work. One condition
 * variable serves blocked callers, serveUntil() and the destructor, so each wait tests its own
 * predicate.
 */
#include "UiCallChannel.h"

#include <algorithm>
#include <exception>

namespace platform {

struct UiCallChannel::Pending {
    std::function<void()> work;
    bool waited = false; // a caller blocks in call() until `done`
    bool done = false;
    std::exception_ptr error;
};

UiCallChannel::UiCallChannel()
    : m_uiThread(std::this_thread::get_id())
    , m_signal(EventLoopSignal::create([this] { serveQueued(); }))
{}

UiCallChannel::~UiCallChannel()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    // Ends the wait of each blocked caller; clearing the queue alone would leave them asleep.
    for (const auto &pending : m_queue)
        pending->done = true;
    m_queue.clear();
    m_changed.notify_all();
    // The released callers still touch the mutex and condition on their way out.
    m_changed.wait(lock, [this] { return m_waitingCallers == 0; });
    lock.unlock();
    m_signal.reset();
}

void UiCallChannel::call(const std::function<void()> &work)
{
    if (std::this_thread::get_id() == m_uiThread) {
        work();
        return;
    }
    const auto pending = std::make_shared<Pending>();
    // A reference is enough, since call() stays blocked until the work has run or been dropped.
    pending->work = [&work] {
        work();
    };
    pending->waited = true;

    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    m_queue.push_back(pending);
    ++m_waitingCallers;
    // The UI thread may be in its event loop or asleep in serveUntil(): the signal reaches the
    // first, the notification the second.
    m_signal->raise();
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
    m_signal->raise();
}

void UiCallChannel::serveUntil(const std::function<bool()> &done)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Read before done() runs unlocked, so a wake() in between is not lost: if 4 was seen and
        // the count is now 5, the wait below returns at once.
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
    std::unique_lock lock(m_mutex);
    // The queue is looked at afresh each round, because work run unlocked may queue more or take
    // entries through serveUntil().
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
            // Kept for call() to rethrow on the caller's thread; posted work has no caller waiting
            // to receive it.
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

} // namespace platform
