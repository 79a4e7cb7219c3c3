#include "animation/AnimationRun.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace animation {

using namespace std::chrono_literals;

// Frames of 100, 200 and 300 ms, a loop of 600 ms: after frame `shown`, the next one was due at
// `nextDue` when the pause began. Times are from the clock's epoch.
TEST(FrameSchedule, AfterAPauseTheNextFrameIsTheOneTheClockSays)
{
    const std::vector<int> delays = {100, 200, 300};
    struct Case {
        const char *what;
        std::uint32_t shown;
        std::chrono::milliseconds nextDue;
        std::chrono::milliseconds now;
        std::uint32_t expectedShown;
        std::chrono::milliseconds expectedDue;
    };
    const Case cases[] = {
        // Frame 1 (200 ms) is due at 100, frame 2 (300 ms) at 300, frame 0 (100 ms) at 600.
        {"resumed before the next frame's time", 0, 100ms, 50ms, 0, 100ms},
        {"resumed at the next frame's time", 0, 100ms, 100ms, 0, 100ms},
        {"within the next frame's time", 0, 100ms, 250ms, 0, 100ms},
        {"at the time of the one after", 0, 100ms, 300ms, 1, 300ms},
        {"within the last frame of the loop", 0, 100ms, 599ms, 1, 300ms},
        {"at the loop's end", 0, 100ms, 600ms, 2, 600ms},
        {"ten loops and a frame later", 0, 100ms, 6400ms, 1, 6300ms},
        {"from the last frame of the loop", 2, 0ms, 150ms, 0, 100ms},
        {"a minute later", 1, 300ms, 60310ms, 1, 60300ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ScheduleSpot spot =
            skipMissedFrames(delays, {c.shown, StopRequest::Clock::time_point(c.nextDue)},
                             StopRequest::Clock::time_point(c.now));
        EXPECT_EQ(spot.shown, c.expectedShown);
        EXPECT_EQ(spot.nextDue - StopRequest::Clock::time_point(), c.expectedDue);
        // The frame shown next is due, or comes within its own delay.
        EXPECT_LE(spot.nextDue, StopRequest::Clock::time_point(std::max(c.now, c.nextDue)));
    }
}

} // namespace animation
