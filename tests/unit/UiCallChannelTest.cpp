#include "platform/UiCallChannel.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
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

    channel.serveUntil([&callerDone] { return callerDone.load(); });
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
    std::atomic<bool> flag = false;
    std::thread waker([&] {
        flag = true;
        channel.wake();
    });
    channel.serveUntil([&flag] { return flag.load(); });
    waker.join();
    EXPECT_TRUE(flag);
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
    channel.serveUntil([&callerDone] { return callerDone.load(); });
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
            channel.serveUntil([&workerEnded] { return workerEnded.load(); });
            worker.join();
            joined = true;
        });
        workerEnded = true;
        channel.wake();
    });
    ASSERT_TRUE(runEventLoopUntil([&joined] { return joined; })) << "the event loop timed out";
    EXPECT_TRUE(joined);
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
    channel.serveUntil([&callerDone] { return callerDone.load(); });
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
