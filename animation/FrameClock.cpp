/*
 * Supplies steady-clock time and a deadline wait that a ready future cuts short.
 */
#include "FrameClock.h"

namespace animation {

namespace {

class SteadyFrameClock final : public FrameClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    bool waitUntil(const std::shared_future<void> &stopped, TimePoint deadline) override
    {
        // With a deadline already past this only polls, so an earlier stop still gives true.
        return stopped.wait_until(deadline) == std::future_status::ready;
    }
};

} // namespace

FrameClock &FrameClock::steady()
{
    static SteadyFrameClock clock;
    return clock;
}

} // namespace animation
