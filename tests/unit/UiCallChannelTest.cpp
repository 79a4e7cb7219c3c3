#include "platform/UiCallChannel.h"

#include "EventLoop.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class UiCallChannelTest : public ::testing::Test {
protected:
    const std::thread::id m_uiThread = std::this_thread::get_id();
};

// Serves `channel` until `done`, as serveUntil() does, but gives up after a generous limit by
// making a call of its own, which serveUntil() serves and then checks again. A missed wake-up
// so fails the test instead of hanging it. Returns false when it had to give up.
bool serveUntilOrGiveUp(platform::UiCallChannel &channel, const std::function<bool()> &done)
{
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool gaveUp = false;
    bool giveUpCallRan = false; // UI thread only
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finishedChanged.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
            return;
        gaveUp = true;
        lock.unlock();
        channel.call([&giveUpCallRan] { giveUpCallRan = true; });
    });
    channel.serveUntil([&] { return giveUpCallRan || done(); });
    bool mustServeGiveUp = false;
    {
        const std::lock_guard lock(mutex);
        finished = true;
        mustServeGiveUp = gaveUp;
    }
    finishedChanged.notify_all();
    if (mustServeGiveUp)
        channel.serveUntil([&giveUpCallRan] { return giveUpCallRan; });
    watchdog.join();
    return !mustServeGiveUp;
}

} // namespace

TEST_F(UiCallChannelTest, CallFromTheUiThreadRunsAtOnce)
{
    platform::UiCallChannel channel;
    bool ran = false;
    channel.call([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(UiCallChannelTest, CallsFromAnotherThreadRunOnTheUiThreadInOrderAndReturnAfterRunning)
{
    platform::UiCallChannel channel;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<int> seenByCaller;
    std::atomic<bool> finished = false;

    std::thread caller([&] {
        for (int i = 0; i < 5; ++i) {
            channel.call([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
            // Nothing else writes `order` now, so the caller reads the work's effect directly.
            seenByCaller.push_back(static_cast<int>(order.size()));
        }
        finished = true;
    });
    ASSERT_TRUE(runEventLoopUntil([&finished] { return finished.load(); }))
        << "the event loop timed out";
    caller.join();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seenByCaller, (std::vector<int>{1, 2, 3, 4, 5}));
    for (const std::thread::id thread : threads)
        EXPECT_EQ(thread, m_uiThread);
}

TEST_F(UiCallChannelTest, CallsFromSeveralThreadsRunOnTheUiThreadEachThreadsInItsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    platform::UiCallChannel channel;
    // Each thread's calls counted as they run; only that thread's calls change its count.
    std::array<std::atomic<int>, kThreads> ran{};
    std::atomic<int> outOfOrder = 0;
    std::atomic<int> offUiThread = 0;
    std::atomic<int> returnedBeforeRunning = 0;
    std::atomic<int> finished = 0;

    std::vector<std::thread> callers;
    callers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&, t] {
            const auto index = static_cast<std::size_t>(t);
            for (int i = 0; i < kCalls; ++i) {
                channel.call([&, index, i] {
                    if (ran[index].load() != i)
                        ++outOfOrder;
                    if (std::this_thread::get_id() != m_uiThread)
                        ++offUiThread;
                    ++ran[index];
                });
                if (ran[index].load() != i + 1)
                    ++returnedBeforeRunning;
            }
            ++finished;
        });
    const auto allFinished = [&finished] {
        return finished.load() == kThreads;
    };
    const bool served = runEventLoopUntil(allFinished);
    // Callers the event loop left waiting are served here, so that they can be joined.
    if (!served)
        serveUntilOrGiveUp(channel, allFinished);
    for (std::thread &caller : callers)
        caller.join();

    ASSERT_TRUE(served) << "the event loop timed out";
    for (const std::atomic<int> &count : ran)
        EXPECT_EQ(count.load(), kCalls);
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(offUiThread.load(), 0);
    EXPECT_EQ(returnedBeforeRunning.load(), 0);
}

TEST_F(UiCallChannelTest, EveryWakeUpOfALongRunOfCallsReachesTheEventLoop)
{
    // Each call is queued while the loop may be finishing the last one, which is when a wake-up
    // merged into the one being handled would be lost, and its caller left waiting.
    constexpr int kCalls = 50000;
    constexpr int kStep = 1000;
    platform::UiCallChannel channel;
    std::atomic<int> returned = 0;
    std::atomic<bool> abandoned = false;
    std::atomic<bool> callerEnded = false;
    std::thread caller([&] {
        for (int i = 0; i < kCalls && !abandoned; ++i) {
            channel.call([] {});
            ++returned;
        }
        callerEnded = true;
        channel.wake();
    });
    // The limit is on each step of calls, so a slow machine only makes the run longer.
    bool stalled = false;
    while (!stalled && returned.load() < kCalls) {
        const int before = returned.load();
        stalled = !runEventLoopUntil([&returned, before] {
            return returned.load() == kCalls || returned.load() - before >= kStep;
        });
    }
    const int returnedInTheLoop = returned.load();
    // The caller left waiting is served here, and makes no further call, so it can be joined.
    if (stalled) {
        abandoned = true;
        serveUntilOrGiveUp(channel, [&callerEnded] { return callerEnded.load(); });
    }
    caller.join();

    EXPECT_FALSE(stalled) << "the caller was left waiting after " << returnedInTheLoop << " calls";
}

TEST_F(UiCallChannelTest, CallsAreServedInsideANestedEventLoop)
{
    platform::UiCallChannel channel;
    bool servedInNestedLoop = false;
    std::atomic<bool> callerDone = false;
    std::thread caller;
    NestedEventLoop nested;

    const bool quit = nested.run([&] {
        caller = std::thread([&] {
            channel.call([&] {
                servedInNestedLoop = nested.isRunning();
                nested.quit();
            });
            callerDone = true;
            channel.wake();
        });
    });
    // A call that no loop served is served here, so that its caller can be joined.
    EXPECT_TRUE(serveUntilOrGiveUp(channel, [&callerDone] { return callerDone.load(); }));
    caller.join();

    EXPECT_TRUE(quit) << "the nested loop never served the call";
    EXPECT_TRUE(servedInNestedLoop);
}

TEST_F(UiCallChannelTest, ServeUntilServesCallsWithoutAnEventLoopAndChecksAfterEachCall)
{
    platform::UiCallChannel channel;
    std::vector<int> order;
    std::atomic<bool> callerDone = false;

    std::thread caller([&] {
        for (int i = 0; i < 3; ++i)
            channel.call([&order, i] { order.push_back(i); });
        callerDone = true;
        channel.wake();
    });
    // Stops after the second call although the caller has already queued the third.
    channel.serveUntil([&order] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<int>{0, 1}));

    EXPECT_TRUE(serveUntilOrGiveUp(channel, [&callerDone] { return callerDone.load(); }));
    caller.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(UiCallChannelTest, ServeUntilReturnsAtOnceWhenAlreadyDone)
{
    platform::UiCallChannel channel;
    int checks = 0;
    channel.serveUntil([&checks] {
        ++checks;
        return true;
    });
    EXPECT_EQ(checks, 1);
}

TEST_F(UiCallChannelTest, WakeMakesServeUntilCheckAgain)
{
    platform::UiCallChannel channel;
    std::atomic<int> checks = 0;
    std::atomic<bool> flag = false;
    // The flag goes up only after serveUntil has seen it down, so only the wake-up can end it.
    std::thread waker([&] {
        while (checks.load() == 0)
            std::this_thread::yield();
        flag = true;
        channel.wake();
    });
    EXPECT_TRUE(serveUntilOrGiveUp(channel, [&] {
        ++checks;
        return flag.load();
    })) << "serveUntil did not check again after wake()";
    waker.join();
}

TEST_F(UiCallChannelTest, PostedWorkRunsFromTheEventLoopButNeverInsideServeUntil)
{
    platform::UiCallChannel channel;
    std::vector<std::string> log;
    std::atomic<bool> callerDone = false;

    std::thread caller([&] {
        channel.post([&log] { log.emplace_back("posted"); });
        channel.call([&log] { log.emplace_back("called"); });
        callerDone = true;
        channel.wake();
    });
    EXPECT_TRUE(serveUntilOrGiveUp(channel, [&callerDone] { return callerDone.load(); }));
    caller.join();
    EXPECT_EQ(log, (std::vector<std::string>{"called"}));

    ASSERT_TRUE(runEventLoopUntil([&log] { return log.size() == 2; }))
        << "the event loop timed out";
    EXPECT_EQ(log, (std::vector<std::string>{"called", "posted"}));
}

TEST_F(UiCallChannelTest, PostedWorkMayWaitForTheThreadThatPostedIt)
{
    platform::UiCallChannel channel;
    std::thread worker;
    std::atomic<bool> workerEnded = false;
    bool joined = false;

    worker = std::thread([&] {
        channel.call([] {});
        channel.post([&] {
            EXPECT_TRUE(serveUntilOrGiveUp(channel, [&workerEnded] { return workerEnded.load(); }));
            worker.join();
            joined = true;
        });
        workerEnded = true;
        channel.wake();
    });
    EXPECT_TRUE(runEventLoopUntil([&joined] { return joined; })) << "the event loop timed out";
}

TEST_F(UiCallChannelTest, ExceptionThrownByTheWorkReachesTheCaller)
{
    platform::UiCallChannel channel;
    std::string caught;
    std::atomic<bool> callerDone = false;

    std::thread caller([&] {
        try {
            channel.call([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error &error) {
            caught = error.what();
        }
        callerDone = true;
        channel.wake();
    });
    EXPECT_TRUE(serveUntilOrGiveUp(channel, [&callerDone] { return callerDone.load(); }));
    caller.join();
    EXPECT_EQ(caught, "refused");
}

TEST_F(UiCallChannelTest, CallsWaitingWhenTheChannelIsDestroyedReturnWithoutRunning)
{
    auto channel = std::make_unique<platform::UiCallChannel>();
    platform::UiCallChannel *target = channel.get();
    std::atomic<bool> returned = false;
    bool ran = false;

    std::thread caller([&] {
        target->call([&ran] { ran = true; });
        returned = true;
    });
    // The call stays queued and its caller waiting.
    const bool woke = swallowSignalWakeUp();
    channel.reset();
    caller.join();

    EXPECT_TRUE(woke) << "the channel never woke the event loop";
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}
