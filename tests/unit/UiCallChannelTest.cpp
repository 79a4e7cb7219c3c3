#include "platform/UiCallChannel.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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
    const Qt::HANDLE m_uiThread = QThread::currentThreadId();
};

// Swallows the channel's wake-up, so a call stays queued and its caller waiting.
class SocketActivationCatcher : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::SockAct)
            return QObject::eventFilter(watched, event);
        seen = true;
        return true;
    }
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
    std::vector<Qt::HANDLE> threads;
    std::vector<int> seenByCaller;
    std::atomic<bool> finished = false;

    std::thread caller([&] {
        for (int i = 0; i < 5; ++i) {
            channel.call([&, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThreadId());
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
    for (const Qt::HANDLE thread : threads)
        EXPECT_EQ(thread, m_uiThread);
}

TEST_F(UiCallChannelTest, CallsAreServedInsideANestedEventLoop)
{
    platform::UiCallChannel channel;
    bool servedInNestedLoop = false;
    std::thread caller;

    QTimer::singleShot(0, [&] {
        QEventLoop nested;
        caller = std::thread([&] {
            channel.call([&] {
                servedInNestedLoop = nested.isRunning();
                nested.quit();
            });
        });
        QTimer::singleShot(30000, &nested, [&nested] { nested.exit(1); });
        EXPECT_EQ(nested.exec(), 0) << "the nested loop never served the call";
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    caller.join();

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
    SocketActivationCatcher catcher;
    QCoreApplication::instance()->installEventFilter(&catcher);
    std::atomic<bool> returned = false;
    bool ran = false;

    std::thread caller([&] {
        target->call([&ran] { ran = true; });
        returned = true;
    });
    ASSERT_TRUE(runEventLoopUntil([&catcher] { return catcher.seen; }))
        << "the event loop timed out";
    QCoreApplication::instance()->removeEventFilter(&catcher);
    channel.reset();
    caller.join();

    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}
