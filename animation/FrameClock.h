#pragma once

#include <chrono>
#include <future>

namespace animation {

// The time a worker's frame schedule reads and waits on: the steady clock, or a test's own,
// which can check the schedule exactly without waiting for it.
class FrameClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~FrameClock() = default;
    virtual TimePoint now() = 0;
    // Waits until `deadline` or until `stopped` is ready, whichever comes first; returns whether
    // it is ready.
    virtual bool waitUntil(const std::shared_future<void> &stopped, TimePoint deadline) = 0;

    // The steady clock, shared by every worker that is given no other.
    static FrameClock &steady();
};

} // namespace animation
