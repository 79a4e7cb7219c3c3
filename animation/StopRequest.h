#pragma once

#include "FrameClock.h"

#include <atomic>
#include <chrono>
#include <future>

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

private:
    FrameClock &m_clock;
    std::atomic<bool> m_requested = false;
    // Made ready by the request. A wait on it is one system call that nothing else wakes, where
    // a condition variable's mutex costs the sleeper one more each time its wait times out.
    std::promise<void> m_request;
    std::shared_future<void> m_requestMade = m_request.get_future().share();
};

} // namespace animation
