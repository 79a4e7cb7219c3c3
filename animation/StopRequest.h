#pragma once

#include "FrameClock.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace animation {

// A request to stop one worker run, and the wait between frames that the request cuts short.
class StopRequest {
public:
    using Clock = std::chrono::steady_clock;

    explicit StopRequest(FrameClock &clock = FrameClock::steady())
        : m_clock(clock)
    {}

    // Any thread: asks the worker to stop and wakes it if it is waiting.
    void request();
    bool isRequested() const { return m_requested.load(); }

    // The time on the clock that sleepUntil() waits by.
    Clock::time_point now() const { return m_clock.now(); }

    // Waits until `deadline` or a stop request, whichever comes first. Returns false when a stop
    // was requested, also when it came before the call.
    bool sleepUntil(Clock::time_point deadline);

    // Any thread: nobody can see the frames; the worker makes and shows none from the next on,
    // until resume().
    void pause();
    void resume();
    bool isPaused() const;
    // The worker: returns at once when not paused, else waits for resume() or a stop, whatever
    // the time. Returns false when a stop was requested.
    bool waitWhilePaused();

private:
    FrameClock &m_clock;
    std::atomic<bool> m_requested = false;
    // Made ready by the request. A wait on it is one system call that nothing else wakes, where
    // a condition variable's mutex costs the sleeper one more each time its wait times out.
    std::promise<void> m_request;
    std::shared_future<void> m_requestMade = m_request.get_future().share();
    // A pause ends when its promise is made ready, by resume() or by a stop request.
    mutable std::mutex m_pauseLock;
    bool m_paused = false;
    bool m_pauseEnded = true;
    std::promise<void> m_pauseEnd;
    std::shared_future<void> m_pauseEnds;
};

} // namespace animation
