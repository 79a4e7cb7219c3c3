#pragma once

#include "EventLoopSignal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Runs calls from another thread on the UI thread and makes the caller wait for each one, like a
// sent window message. The UI thread serves them from its event loop, nested loops (menus, modal
// dialogs) included, and also while it waits in serveUntil(), which needs no nested event loop
// and so cannot deadlock against a caller that is waiting inside call().
//
// Work that runs through call() must not itself wait for the calling thread (for instance by
// stopping it): that thread is blocked until the work returns. Use post() for such work.
class UiCallChannel {
public:
    // Created on the UI thread, which must run the window system's event loop. Calls still waiting
    // when the channel is destroyed return without having run; no call may start after that.
    UiCallChannel();
    ~UiCallChannel();
    UiCallChannel(const UiCallChannel &) = delete;
    UiCallChannel &operator=(const UiCallChannel &) = delete;

    // Any thread but the UI thread: runs `work` on the UI thread and returns when it has run. An
    // exception thrown by `work` is thrown again here. On the UI thread itself the work runs at
    // once.
    void call(const std::function<void()> &work);

    // Any thread: queues `work` for the UI thread's event loop and returns at once. Posted work
    // is never run inside serveUntil(), so it may start and stop the threads that use call().
    void post(std::function<void()> work);

    // UI thread: serves calls until `done()` is true. `done` is checked before waiting, after
    // every call and whenever wake() is called.
    void serveUntil(const std::function<bool()> &done);

    // Any thread: makes serveUntil() check its condition again.
    void wake();

private:
    struct Pending;
    void serveQueued();
    std::deque<std::shared_ptr<Pending>>::iterator findCall();
    void run(Pending &pending, std::unique_lock<std::mutex> &lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Pending>> m_queue;
    std::uint64_t m_wakeCount = 0;
    int m_waitingCallers = 0;
    bool m_closed = false;
    const std::thread::id m_uiThread;
    // Made last and destroyed first, so the loop never serves a channel being taken apart.
    std::unique_ptr<EventLoopSignal> m_signal;
};

} // namespace platform
