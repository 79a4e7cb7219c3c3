#pragma once

#include "FrameClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

private:
    FrameClock &m_clock;
    std::atomic<bool> m_requested = false;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
};

} // namespace animation
