#include "animation/StopRequest.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace animation {

using namespace std::chrono_literals;

TEST(StopRequest, SleepRunsToItsDeadlineWithoutARequest)
{
    StopRequest stop;
    const auto deadline = StopRequest::Clock::now() + 20ms;
    EXPECT_TRUE(stop.sleepUntil(deadline));
    EXPECT_GE(StopRequest::Clock::now(), deadline);
    EXPECT_FALSE(stop.isRequested());
}

TEST(StopRequest, RequestMadeBeforeTheSleepEndsItAtOnce)
{
    StopRequest stop;
    stop.request();
    EXPECT_TRUE(stop.isRequested());
    EXPECT_FALSE(stop.sleepUntil(StopRequest::Clock::now() + 1h));
}

TEST(StopRequest, RequestFromAnotherThreadCutsALongSleepShort)
{
    StopRequest stop;
    std::thread requester([&stop] {
        std::this_thread::sleep_for(10ms);
        stop.request();
    });
    // An hour-long wait that ends here proves the request woke it; no timing bound is needed.
    EXPECT_FALSE(stop.sleepUntil(StopRequest::Clock::now() + 1h));
    requester.join();
}

TEST(StopRequest, ARequestMadeAgainChangesNothing)
{
    StopRequest stop;
    stop.request();
    stop.request();
    EXPECT_TRUE(stop.isRequested());
    EXPECT_FALSE(stop.sleepUntil(StopRequest::Clock::now() + 1h));
}

TEST(StopRequest, APauseHoldsTheWorkerUntilItIsResumedOrStopped)
{
    StopRequest notPaused;
    EXPECT_TRUE(notPaused.waitWhilePaused());

    // Resumed or stopped from another thread: an endless wait that ends proves it woke the worker.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "resumed");
        StopRequest stop;
        stop.pause();
        EXPECT_TRUE(stop.isPaused());
        std::thread ui([&stop, stopped] {
            std::this_thread::sleep_for(10ms);
            if (stopped)
                stop.request();
            else
                stop.resume();
        });
        EXPECT_EQ(stop.waitWhilePaused(), !stopped);
        ui.join();
    }

    // A pause asked after the stop holds nothing, and one that ended leaves no wait behind.
    StopRequest stop;
    stop.request();
    stop.pause();
    EXPECT_FALSE(stop.waitWhilePaused());
    StopRequest again;
    again.pause();
    again.resume();
    again.pause();
    again.resume();
    EXPECT_FALSE(again.isPaused());
    EXPECT_TRUE(again.waitWhilePaused());
}

} // namespace animation
