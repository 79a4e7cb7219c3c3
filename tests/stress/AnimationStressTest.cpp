#include "AnimationFixtures.h"
#include "EventLoop.h"
#include "RecordingWindow.h"
#include "StressSeed.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "animation/AnimationWorker.h"
#include "animation/FrameClock.h"
#include "image/Image.h"
#include "platform/UiCallChannel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace animation {

using namespace std::chrono_literals;
using Kind = RecordingWindow::Kind;

namespace {

constexpr int kCycles = 1000;

// Keeps the current thread busy without sleeping, as a UI thread handling other events would.
void spin(std::chrono::microseconds length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// The steady clock, counting the threads inside it: once a stop has returned, none of its
// worker's may be.
class CountingClock final : public FrameClock {
public:
    TimePoint now() override
    {
        const Inside inside(m_inside);
        return std::chrono::steady_clock::now();
    }

    bool waitUntil(const std::shared_future<void> &stopped, TimePoint deadline) override
    {
        const Inside inside(m_inside);
        return stopped.wait_until(deadline) == std::future_status::ready;
    }

    int inside() const { return m_inside.load(); }

private:
    struct Inside {
        explicit Inside(std::atomic<int> &count)
            : m_count(count)
        {
            ++m_count;
        }
        ~Inside() { --m_count; }
        Inside(const Inside &) = delete;
        Inside &operator=(const Inside &) = delete;
        std::atomic<int> &m_count;
    };

    std::atomic<int> m_inside = 0;
};

class AnimationStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_random.seed(stressSeed());

        fixtures::writeColourFrames(m_dir / "fast.gif", 24, 16, {1, 2, 1},
                                    {{{3, 3}}, {{5, 5}, {6, 5}}, {}});
        fixtures::writeColourFrames(m_dir / "single.gif", 8, 8, {2});
        fixtures::writeColourFrames(m_dir / "slow.gif", 8, 8, {6000, 6000});
        fixtures::writeScatteredFrames(m_dir / "scattered.gif", 96, 96, 6, 1);
        m_dir.writeFile("broken.gif", "GIF89a but nothing after it");
        const std::array files = {"fast.gif",      "single.gif", "slow.gif",
                                  "scattered.gif", "broken.gif", "missing.gif"};
        for (std::size_t i = 0; i < files.size(); ++i)
            m_names[i] = fixtures::nameOf(m_dir / files[i]);

        m_channel = std::make_unique<platform::UiCallChannel>();
        m_worker = std::make_unique<AnimationWorker>(m_window, *m_channel, m_clock);
        m_window.setDrawHook([this] { busyWindowCall(); });
        m_window.setShapeHook([this] { busyWindowCall(); });
        // What the pet window does on a failed picture: stop that worker, play another.
        m_window.setFailureHook([this] {
            if (m_window.calls().back().name != m_playing)
                ++m_staleFailures;
            m_worker->stop();
            ASSERT_TRUE(start(randomName()));
        });
    }

    void TearDown() override { m_worker.reset(); }

    int chance(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    const std::u16string &randomName() { return m_names[static_cast<std::size_t>(chance(6))]; }

    bool start(const std::u16string &name)
    {
        m_playing = name;
        return m_worker->start(name);
    }

    // A window call that sometimes takes a while, and sometimes paints the way the pet window
    // does, under both locks.
    void busyWindowCall()
    {
        // A frame taken from the worker is handed over on the worker's thread, with g_csState
        // held: it only takes its time there, drawn from a generator of that thread's own.
        if (std::this_thread::get_id() != m_uiThread) {
            thread_local std::minstd_rand workerRandom(std::random_device{}());
            if (workerRandom() % 4 == 0)
                spin(std::chrono::microseconds(workerRandom() % 2000));
            return;
        }
        if (chance(4) == 0)
            spin(std::chrono::microseconds(chance(2000)));
        if (chance(3) == 0) {
            const std::lock_guard state(g_csState);
            const std::lock_guard draw(g_csDraw);
            if (g_pCurImage != nullptr && g_bAnimReady == 1 &&
                g_pCurImage->lastStatus() == image::ImageStatus::Ok)
                m_paintedPixels += g_pCurImage->activeFrame().width();
        }
    }

    // Serves the worker's calls for a while through StopAnimation's path, the waker standing in
    // for the end of a worker that never calls.
    void serveFor(std::chrono::microseconds length)
    {
        const auto end = std::chrono::steady_clock::now() + length;
        std::atomic<bool> served = false;
        std::thread waker([&] {
            std::this_thread::sleep_until(end);
            m_channel->wake();
            while (!served) {
                std::this_thread::sleep_for(1ms);
                m_channel->wake();
            }
        });
        m_channel->serveUntil([end] { return std::chrono::steady_clock::now() >= end; });
        served = true;
        waker.join();
    }

    TempDir m_dir;
    const std::thread::id m_uiThread = std::this_thread::get_id();
    std::array<std::u16string, 6> m_names;
    std::mt19937 m_random;
    CountingClock m_clock;
    RecordingWindow m_window;
    std::unique_ptr<platform::UiCallChannel> m_channel;
    std::unique_ptr<AnimationWorker> m_worker;
    long long m_paintedPixels = 0;
    // The picture of the worker started last, and the failures reported for another.
    std::u16string m_playing;
    int m_staleFailures = 0;
};

} // namespace

TEST_F(AnimationStress, ThousandStartStopCyclesAtRandomMomentsEndCleanly)
{
    int stopsWhilePreparing = 0;
    int failuresReported = 0;
    // A stop that never returns fails the run, with its seed printed, instead of hanging it.
    Watchdog watchdog(std::chrono::seconds(120));
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        watchdog.progress("cycle " + std::to_string(cycle));
        m_window.clear();
        // Half the cycles play in a window that takes frames straight from the worker.
        const bool fromWorker = chance(2) == 0;
        m_window.setTakesFramesFromWorker(fromWorker);
        ASSERT_TRUE(start(randomName()));
        switch (chance(4)) {
        case 0: // at once, mostly before the worker's first window call
            break;
        case 1: // the UI thread is busy elsewhere, then stops
            spin(std::chrono::microseconds(chance(3000)));
            break;
        case 2:
            serveFor(std::chrono::microseconds(chance(30000)));
            break;
        default: // the event loop also delivers failure reports, which start the next worker
            runEventLoopFor(std::chrono::milliseconds(chance(25)));
            break;
        }
        if (chance(2) == 0)
            spin(std::chrono::microseconds(chance(2000)));

        const bool playing = m_window.count(Kind::Draw) > 0;
        failuresReported += m_window.count(Kind::Failed);
        m_window.mark();
        m_worker->stop();
        stopsWhilePreparing += playing ? 0 : 1;

        ASSERT_FALSE(m_worker->isRunning()) << "cycle " << cycle;
        ASSERT_EQ(m_clock.inside(), 0) << "cycle " << cycle << ": the stop returned while its "
                                       << "worker still ran";
        ASSERT_EQ(g_bAnimReady, 0) << "cycle " << cycle;
        // Frames may still come from the worker between the mark and the stop, but never once
        // the stop has lowered the ready flag.
        for (const auto &call : m_window.callsAfterLastMark()) {
            ASSERT_TRUE(fromWorker && call.kind != Kind::Failed) << "cycle " << cycle;
            ASSERT_EQ(call.readyFlag, 1) << "cycle " << cycle;
        }
    }
    std::printf("%d cycles, %d stopped before the first frame, %d failures reported, %lld painted "
                "columns\n",
                kCycles, stopsWhilePreparing, failuresReported, m_paintedPixels);
    EXPECT_GT(stopsWhilePreparing, 0);
    EXPECT_LT(stopsWhilePreparing, kCycles);
    EXPECT_GT(failuresReported, 0);
    EXPECT_EQ(m_staleFailures, 0) << "a stopped worker's failure was reported";
}

} // namespace animation
