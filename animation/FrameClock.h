#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace animation {

// The time a worker's frame schedule reads and waits on: the steady clock, or a test's own,
// which can check the schedule exactly without waiting for it.
class FrameClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~FrameClock() = default;
    virtual TimePoint now() = 0;
    // Waits on `wakeUp`, with `lock` held, until `deadline` or until `stopped()` is true; returns
    // stopped()'s last value.
    virtual bool waitUntil(std::condition_variable &wakeUp, std::unique_lock<std::mutex> &lock,
                           TimePoint deadline, const std::function<bool()> &stopped) = 0;

    // The steady clock, shared by every worker that is given no other.
    static FrameClock &steady();
};

} // namespace animation
