#include "FrameClock.h"

namespace animation {

namespace {

class SteadyFrameClock final : public FrameClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    bool waitUntil(std::condition_variable &wakeUp, std::unique_lock<std::mutex> &lock,
                   TimePoint deadline, const std::function<bool()> &stopped) override
    {
        return wakeUp.wait_until(lock, deadline, stopped);
    }
};

} // namespace

FrameClock &FrameClock::steady()
{
    static SteadyFrameClock clock;
    return clock;
}

} // namespace animation
