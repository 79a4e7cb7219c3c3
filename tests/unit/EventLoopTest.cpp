#include "EventLoop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RunEventLoopUntil, TheLimitOfAnEarlierWaitDoesNotEndALaterOne)
{
    ASSERT_TRUE(runEventLoopUntil([] { return true; }, 50ms));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(runEventLoopUntil([&elapsed] { return elapsed.elapsed() > 300; }));
}

TEST(RunEventLoopUntil, GivesUpAtItsLimit)
{
    EXPECT_FALSE(runEventLoopUntil([] { return false; }, 50ms));
}
