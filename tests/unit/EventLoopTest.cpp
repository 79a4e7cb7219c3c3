/*
 * Checks that waits on the event loop end at their own limit, and at no other wait's.
 */
#include "EventLoop.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RunEventLoopUntil, TheLimitOfAnEarlierWaitDoesNotEndALaterOne)
{
    // This wait ends at once with most of its 50 ms left; the next, without a limit, runs past
    // that moment.
    ASSERT_TRUE(runEventLoopUntil([] { return true; }, 50ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        runEventLoopUntil([&start] { return std::chrono::steady_clock::now() - start > 300ms; }));
}

TEST(RunEventLoopUntil, GivesUpAtItsLimit)
{
    EXPECT_FALSE(runEventLoopUntil([] { return false; }, 50ms));
}

TEST(NestedEventLoop, GivesUpAtItsLimitWhenNobodyQuitsIt)
{
    NestedEventLoop nested;
    EXPECT_FALSE(nested.run([] {}, 50ms));
    EXPECT_FALSE(nested.isRunning());
}

TEST(SwallowSignalWakeUp, GivesUpAtItsLimitWithoutAWakeUp)
{
    EXPECT_FALSE(swallowSignalWakeUp(50ms));
}
