#include "animation/AnimationWorker.h"

#include "AnimationFixtures.h"
#include "EventLoop.h"
#include "RecordingWindow.h"
#include "TempDir.h"
#include "animation/AnimationRun.h"
#include "animation/FrameClock.h"
#include "image/Image.h"
#include "platform/UiCallChannel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace animation {

using namespace std::chrono_literals;
using Kind = RecordingWindow::Kind;

namespace {

std::uint32_t opaque(std::uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

// The picture's rectangle without the key-coloured pixels.
platform::Region expectedMask(int width, int height, const std::vector<fixtures::Pixel> &keys)
{
    platform::Region mask = platform::Region::rectangle(0, 0, width, height);
    for (const fixtures::Pixel pixel : keys)
        mask.xorWith(platform::Region::rectangle(pixel.x, pixel.y, pixel.x + 1, pixel.y + 1));
    return mask;
}

class AnimationWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_channel = std::make_unique<platform::UiCallChannel>();
        m_worker = std::make_unique<AnimationWorker>(m_window, *m_channel);
    }

    void TearDown() override { m_worker.reset(); }

    void start(const std::filesystem::path &file)
    {
        m_name = fixtures::nameOf(file);
        ASSERT_TRUE(m_worker->start(m_name));
    }

    // Marks the moment of the stop in the recording, so later calls stand out.
    void stop()
    {
        m_window.mark();
        m_worker->stop();
    }

    // Serves the worker's calls, as a stop does, until `done` or a generous limit.
    bool serveUntil(const std::function<bool()> &done)
    {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        std::atomic<bool> served = false;
        std::thread ticker([this, &served] {
            while (!served) {
                std::this_thread::sleep_for(10ms);
                m_channel->wake();
            }
        });
        bool timedOut = false;
        m_channel->serveUntil([&] {
            timedOut = std::chrono::steady_clock::now() > limit;
            return timedOut || done();
        });
        served = true;
        ticker.join();
        return !timedOut;
    }

    bool serveUntilDraws(int draws)
    {
        return serveUntil([this, draws] { return m_window.count(Kind::Draw) >= draws; });
    }

    struct ScriptedPlay {
        bool drew = false;  // the draws came
        bool ended = false; // the worker then ended at the stop
    };

    // Plays `name` through an AnimationRun on its own thread, with `stop` on a scripted clock,
    // serving its calls until it has drawn `draws` frames; then stops it as StopAnimation does.
    ScriptedPlay playUntilDrawsThenStop(const std::u16string &name, StopRequest &stop, int draws)
    {
        std::atomic<bool> ended = false;
        std::thread worker([&] {
            AnimationRun(m_window, *m_channel, stop).play(name.c_str());
            ended = true;
        });
        ScriptedPlay play;
        play.drew = serveUntilDraws(draws);
        {
            const std::lock_guard lock(g_csState);
            g_bAnimReady = 0;
            stop.request();
        }
        play.ended = serveUntil([&ended] { return ended.load(); });
        worker.join();
        return play;
    }

    TempDir m_dir;
    RecordingWindow m_window;
    std::unique_ptr<platform::UiCallChannel> m_channel;
    std::unique_ptr<AnimationWorker> m_worker;
    std::u16string m_name;
};

// A clock that never waits: each wait is recorded and moves the time to its deadline at once, so
// a test reads the exact schedule a worker keeps. Its time starts at the clock's epoch.
class ScriptedClock final : public FrameClock {
public:
    TimePoint now() override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }

    bool waitUntil(const std::shared_future<void> &stopped, TimePoint deadline) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waits.push_back(deadline);
            m_now = std::max(m_now, deadline);
        }
        return stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Work that takes `duration` on this clock.
    void advance(std::chrono::milliseconds duration)
    {
        const std::lock_guard lock(m_mutex);
        m_now += duration;
    }

    std::vector<TimePoint> waits()
    {
        const std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    TimePoint m_now;
    std::vector<TimePoint> m_waits;
};

// The steady clock, except that a wait cut short by a stop lingers before it returns, so that a
// stop that did not wait for its worker would return while the worker is still inside.
class LingeringClock final : public FrameClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }

    bool waitUntil(const std::shared_future<void> &stopped, TimePoint deadline) override
    {
        m_inside = true;
        const bool wasStopped = stopped.wait_until(deadline) == std::future_status::ready;
        if (wasStopped)
            std::this_thread::sleep_for(300ms);
        m_inside = false;
        return wasStopped;
    }

    bool inside() const { return m_inside.load(); }

private:
    std::atomic<bool> m_inside = false;
};

} // namespace

TEST_F(AnimationWorkerTest, APausedWorkerMakesNoFrameUntilItIsResumed)
{
    // Frames of 10 ms: a worker that went on would draw dozens in the half seconds below.
    fixtures::writeColourFrames(m_dir / "a.gif", 6, 4, {1, 1});
    const auto serveFor = [this](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        serveUntil([end] { return std::chrono::steady_clock::now() >= end; });
        return m_window.count(Kind::Draw);
    };
    for (const bool pausedBeforeStart : {false, true}) {
        SCOPED_TRACE(pausedBeforeStart ? "paused before the start" : "paused while playing");
        m_window.clear();
        if (pausedBeforeStart) {
            m_worker->pause();
            start(m_dir / "a.gif");
            EXPECT_EQ(serveFor(500ms), 0);
        } else {
            start(m_dir / "a.gif");
            ASSERT_TRUE(serveUntilDraws(3));
            m_worker->pause();
            // A frame on its way when the pause came may still land; then none does.
            const int landed = serveFor(300ms);
            EXPECT_EQ(serveFor(500ms), landed);
        }
        const int before = m_window.count(Kind::Draw);
        m_worker->resume();
        EXPECT_TRUE(serveUntilDraws(before + 3));
        stop();
    }
}

TEST_F(AnimationWorkerTest, PreparationPlacesTheWindowAndStoresThePlacement)
{
    struct Case {
        const char *what;
        std::int32_t savedX;
        std::int32_t savedY;
        Placement expected;
    };
    const Case cases[] = {
        {"no saved position", -1, -1, {1914, 540}},
        {"pulled back inside the screen", 1918, 1079, {1914, 1076}},
        {"kept", 20, 30, {20, 30}},
    };
    fixtures::writeColourFrames(m_dir / "a.gif", 6, 4, {5, 5});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_window.clear();
        m_window.setSavedPosition(c.savedX, c.savedY);
        start(m_dir / "a.gif");
        ASSERT_TRUE(serveUntilDraws(1));
        stop();

        EXPECT_EQ(m_window.savedX(), c.expected.x);
        EXPECT_EQ(m_window.savedY(), c.expected.y);
        const auto &calls = m_window.calls();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[0].kind, Kind::Placement);
        EXPECT_EQ(calls[1].kind, Kind::Move);
        EXPECT_EQ(calls[1].moveTo.x, c.expected.x);
        EXPECT_EQ(calls[1].moveTo.y, c.expected.y);
        EXPECT_EQ(calls[1].width, 6);
        EXPECT_EQ(calls[1].height, 4);
        EXPECT_EQ(calls[2].kind, Kind::Foreground);
        EXPECT_EQ(calls[3].kind, Kind::Shape);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(calls[i].readyFlag, 0) << "call " << i << " came before the flag went up";
    }
}

TEST_F(AnimationWorkerTest, FramesPlayOneTwoZeroEachWithItsOwnShapeOnTheUiThread)
{
    const std::vector<std::vector<fixtures::Pixel>> keys = {
        {{5, 3}}, {{2, 1}, {3, 1}}, {{4, 0}, {4, 1}, {4, 2}, {4, 3}}};
    fixtures::writeColourFrames(m_dir / "three.gif", 6, 4, {1, 1, 1}, keys);
    int paintsAllowed = 0;
    // Paints the way the pet window does, under both locks, whenever a frame arrives.
    m_window.setDrawHook([&paintsAllowed] {
        const std::lock_guard state(g_csState);
        const std::lock_guard draw(g_csDraw);
        if (g_pCurImage != nullptr && g_bAnimReady == 1)
            ++paintsAllowed;
    });
    start(m_dir / "three.gif");
    ASSERT_TRUE(serveUntilDraws(7));
    stop();

    const std::vector<int> expectedOrder = {1, 2, 0, 1, 2, 0, 1};
    const auto draws = m_window.callsOf(Kind::Draw);
    const auto shapes = m_window.callsOf(Kind::Shape);
    ASSERT_EQ(draws.size(), expectedOrder.size());
    ASSERT_EQ(shapes.size(), expectedOrder.size());
    for (std::size_t i = 0; i < expectedOrder.size(); ++i) {
        const int frame = expectedOrder[i];
        SCOPED_TRACE("shown frame " + std::to_string(i));
        EXPECT_EQ(draws[i].index, static_cast<std::uint32_t>(frame));
        EXPECT_EQ(shapes[i].index, static_cast<std::uint32_t>(frame));
        EXPECT_EQ(draws[i].probe, opaque(fixtures::frameRgb(frame)));
        EXPECT_EQ(draws[i].width, 6);
        EXPECT_EQ(draws[i].height, 4);
        auto frameKeys = keys[static_cast<std::size_t>(frame)];
        frameKeys.push_back({0, 0});
        EXPECT_TRUE(shapes[i].shape == expectedMask(6, 4, frameKeys));
        EXPECT_EQ(draws[i].readyFlag, 1);
    }
    const auto &calls = m_window.calls();
    for (std::size_t i = 3; i + 1 < calls.size(); ++i)
        EXPECT_EQ(calls[i].kind, i % 2 == 1 ? Kind::Shape : Kind::Draw) << "call " << i;
    for (const auto &call : calls)
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    EXPECT_EQ(paintsAllowed, static_cast<int>(expectedOrder.size()));
    EXPECT_EQ(g_bAnimReady, 0);
    EXPECT_NE(g_pCurImage, nullptr) << "the image pointer keeps its value after the worker";
    EXPECT_FALSE(m_worker->isRunning());
}

TEST_F(AnimationWorkerTest, FramesKeepAFixedScheduleOfTheirOwnDelays)
{
    struct Case {
        const char *what;
        std::vector<std::chrono::milliseconds> drawTakes;
        std::vector<std::chrono::milliseconds> expectedDeadlines;
    };
    // Frames 1, 2, 0, 1, 2, 0 wait 50, 200, 100, 50, 200 and 100 ms after their draw.
    const Case cases[] = {
        {"draws take no time", {}, {50ms, 250ms, 350ms, 400ms, 600ms, 700ms}},
        {"a draw's time comes out of its wait",
         {30ms, 30ms, 30ms, 30ms, 30ms, 30ms},
         {50ms, 250ms, 350ms, 400ms, 600ms, 700ms}},
        {"after a stall longer than the delay the schedule starts again from then",
         {0ms, 450ms},
         {50ms, 500ms, 600ms, 650ms, 850ms, 950ms}},
    };
    // Stored 0, 5 and 20 hundredths: 100, 50 and 200 ms after frames 0, 1 and 2.
    fixtures::writeColourFrames(m_dir / "timed.gif", 4, 4, {0, 5, 20});
    const std::u16string name = fixtures::nameOf(m_dir / "timed.gif");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_window.clear();
        ScriptedClock clock;
        std::size_t drawn = 0;
        m_window.setDrawHook([&] {
            if (drawn < c.drawTakes.size())
                clock.advance(c.drawTakes[drawn]);
            ++drawn;
        });
        StopRequest stop(clock);
        // The sixth wait comes before the seventh draw.
        const ScriptedPlay play = playUntilDrawsThenStop(name, stop, 7);
        ASSERT_TRUE(play.drew);
        ASSERT_TRUE(play.ended);

        const std::vector<FrameClock::TimePoint> waits = clock.waits();
        ASSERT_GE(waits.size(), c.expectedDeadlines.size());
        for (std::size_t i = 0; i < c.expectedDeadlines.size(); ++i)
            EXPECT_EQ(waits[i] - FrameClock::TimePoint(), c.expectedDeadlines[i])
                << "wait after draw " << i;
    }
    m_window.setDrawHook({});
}

TEST_F(AnimationWorkerTest, OneFramePictureShowsFrameZeroOverAndOverAndSendsItsShapeOnce)
{
    fixtures::writeColourFrames(m_dir / "one.gif", 3, 2, {1}, {{{2, 1}}});
    start(m_dir / "one.gif");
    ASSERT_TRUE(serveUntilDraws(4));
    stop();

    const auto draws = m_window.callsOf(Kind::Draw);
    const auto shapes = m_window.callsOf(Kind::Shape);
    ASSERT_EQ(draws.size(), 4u);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(shapes[0].shape == expectedMask(3, 2, {{0, 0}, {2, 1}}));
    for (const auto &draw : draws)
        EXPECT_EQ(draw.probe, opaque(fixtures::frameRgb(0)));
}

TEST_F(AnimationWorkerTest, StopRightAfterStartMakesNoWindowCall)
{
    fixtures::writeColourFrames(m_dir / "a.gif", 6, 4, {5, 5});
    m_window.setSavedPosition(7, 8);
    start(m_dir / "a.gif");
    m_worker->stop();

    // The UI thread served nothing before the stop, so the worker's first window call is the
    // first thing it sees after it.
    EXPECT_TRUE(m_window.calls().empty());
    EXPECT_FALSE(m_worker->isRunning());
    EXPECT_EQ(g_bAnimReady, 0);
}

TEST_F(AnimationWorkerTest, WindowCallWaitingAtTheStopIsNotMade)
{
    struct Case {
        const char *what;
        Kind servedLast;
        Kind waiting;
    };
    const Case cases[] = {
        {"placement", Kind::Placement, Kind::Move},
        {"first frame", Kind::Foreground, Kind::Draw},
    };
    fixtures::writeColourFrames(m_dir / "a.gif", 6, 4, {5, 5});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_window.clear();
        start(m_dir / "a.gif");
        // The worker's next call can only be served inside StopAnimation, after the stop.
        ASSERT_TRUE(serveUntil([this, &c] { return m_window.count(c.servedLast) == 1; }));
        stop();

        EXPECT_TRUE(m_window.callsAfterLastMark().empty());
        EXPECT_EQ(m_window.count(c.waiting), 0);
        EXPECT_FALSE(m_worker->isRunning());
    }
}

TEST_F(AnimationWorkerTest, StopWhilePreparingEndsTheWorkerWithoutASingleFrame)
{
    fixtures::writeScatteredFrames(m_dir / "big.gif", 300, 300, 24, 5);
    start(m_dir / "big.gif");
    // The foreground call is the last window call of the preparation; the worker goes on to
    // the masks while this thread asks for the stop.
    ASSERT_TRUE(serveUntil([this] { return m_window.count(Kind::Foreground) == 1; }));
    stop();

    EXPECT_EQ(m_window.count(Kind::Shape), 0);
    EXPECT_EQ(m_window.count(Kind::Draw), 0);
    EXPECT_FALSE(m_worker->isRunning());
    EXPECT_EQ(g_bAnimReady, 0);
}

TEST_F(AnimationWorkerTest, StopDuringALongDelayReturnsPromptlyAndNoFrameFollows)
{
    // 6000 hundredths: a minute on screen.
    fixtures::writeColourFrames(m_dir / "slow.gif", 4, 4, {6000, 6000});
    start(m_dir / "slow.gif");
    ASSERT_TRUE(serveUntilDraws(1));
    std::this_thread::sleep_for(20ms);
    const auto before = std::chrono::steady_clock::now();
    stop();
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_LT(took, 5s) << "the stop waited out the delay";
    EXPECT_TRUE(m_window.callsAfterLastMark().empty());
    EXPECT_EQ(m_window.count(Kind::Draw), 1);
    EXPECT_FALSE(m_worker->isRunning());
    EXPECT_EQ(m_window.releases(), 1) << "the frame shown stays held for the next picture";
    stop();
    EXPECT_EQ(m_window.releases(), 1) << "a stop with no worker has no frame to let go of";
}

TEST_F(AnimationWorkerTest, StopReturnsOnlyOnceItsWorkerHasLeftEverythingItWasDoing)
{
    fixtures::writeColourFrames(m_dir / "slow.gif", 4, 4, {6000, 6000});
    LingeringClock clock;
    AnimationWorker worker(m_window, *m_channel, clock);
    ASSERT_TRUE(worker.start(fixtures::nameOf(m_dir / "slow.gif")));
    // The first frame is shown; the worker waits out its delay.
    ASSERT_TRUE(serveUntil([&clock] { return clock.inside(); }));
    worker.stop();

    EXPECT_FALSE(clock.inside()) << "the stop returned while its worker was still waiting";
    EXPECT_FALSE(worker.isRunning());
}

TEST_F(AnimationWorkerTest, StopWithNoWorkerOnlyLowersTheFlag)
{
    image::Image *const previousImage = g_pCurImage;
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 1;
    }
    StopAnimation();

    EXPECT_EQ(g_bAnimReady, 0);
    EXPECT_EQ(g_pCurImage, previousImage);
    EXPECT_FALSE(g_hAnimThread.joinable());
    EXPECT_TRUE(m_window.calls().empty());
}

TEST_F(AnimationWorkerTest, PictureThatCannotBeOpenedIsReportedAndTheWindowMovesOn)
{
    enum class Entry { None, File, Directory };
    struct Case {
        const char *what;
        std::string file;
        Entry entry;
        const char *bytes;
    };
    const Case cases[] = {
        {"missing file", "missing.gif", Entry::None, ""},
        {"not a picture", "text.gif", Entry::File, "hello, this is not a GIF"},
        {"empty file", "empty.gif", Entry::File, ""},
        {"directory", "folder.gif", Entry::Directory, ""},
    };
    fixtures::writeColourFrames(m_dir / "good.gif", 4, 4, {1, 1});
    const std::u16string goodName = fixtures::nameOf(m_dir / "good.gif");
    // What the pet window does: stop the failed worker and play the next picture.
    m_window.setFailureHook([this, &goodName] {
        m_worker->stop();
        ASSERT_TRUE(m_worker->start(goodName));
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.entry == Entry::File)
            m_dir.writeFile(c.file, c.bytes);
        if (c.entry == Entry::Directory)
            std::filesystem::create_directory(m_dir / c.file);
        m_window.clear();
        start(m_dir / c.file);
        ASSERT_TRUE(runEventLoopUntil([this] { return m_window.count(Kind::Failed) == 1; }));
        ASSERT_TRUE(serveUntilDraws(2));
        stop();

        const auto &calls = m_window.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].kind, Kind::Failed) << "the window was touched for a failed picture";
        EXPECT_TRUE(calls[0].name == fixtures::nameOf(m_dir / c.file));
        EXPECT_NE(calls[0].status, image::ImageStatus::Ok);
        const auto draws = m_window.callsOf(Kind::Draw);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws.front().probe, opaque(fixtures::frameRgb(1))) << "the next picture plays";
    }
}

// A window call that throws on the UI thread is thrown again on the worker, where nothing else
// would catch it: the worker ends as a stop ends it, with the flag down, and the program goes on
// to play the next start.
TEST_F(AnimationWorkerTest, AnExceptionFromAWindowCallEndsTheWorkerAndNotTheProgram)
{
    fixtures::writeColourFrames(m_dir / "a.gif", 6, 4, {5, 5});
    std::atomic<bool> thrown = false;
    m_window.setShapeHook([&thrown] {
        thrown = true;
        throw std::bad_alloc();
    });
    start(m_dir / "a.gif");
    // The flag was up for the first frame; the worker's end takes it down without a stop, so
    // no paint reaches for the picture it frees.
    ASSERT_TRUE(serveUntil([&thrown] {
        const std::lock_guard lock(g_csState);
        return thrown && g_bAnimReady == 0;
    }));
    m_worker->stop();
    EXPECT_EQ(m_window.count(Kind::Draw), 0);

    m_window.setShapeHook({});
    m_window.clear();
    start(m_dir / "a.gif");
    EXPECT_TRUE(serveUntilDraws(2));
    stop();
}

TEST_F(AnimationWorkerTest, FailureOfAStoppedWorkerIsNotReported)
{
    start(m_dir / "missing.gif");
    m_worker->stop();
    // The worker has ended, so a report it posted is already waiting for the event loop.
    processPendingEvents();
    processPendingEvents();

    EXPECT_EQ(m_window.count(Kind::Failed), 0);
}

TEST_F(AnimationWorkerTest, AShapeEqualToTheOneShownIsNotHandedOverAgain)
{
    // Frames 1 and 2 share a shape, as do frames 3 and 0 when the loop comes round.
    const std::vector<std::vector<fixtures::Pixel>> keys = {{{5, 3}}, {{2, 1}}, {{2, 1}}, {{5, 3}}};
    fixtures::writeColourFrames(m_dir / "four.gif", 6, 4, {1, 1, 1, 1}, keys);
    start(m_dir / "four.gif");
    ASSERT_TRUE(serveUntilDraws(8));
    stop();

    std::vector<std::uint32_t> shapedFrames;
    for (const auto &call : m_window.callsOf(Kind::Shape))
        shapedFrames.push_back(call.index);
    // Play starts at frame 1, which is shown first and so always carries its shape.
    EXPECT_EQ(shapedFrames, (std::vector<std::uint32_t>{1, 3, 1, 3}));
}

TEST_F(AnimationWorkerTest, AWindowThatTakesFramesFromTheWorkerGetsAllButTheFirstThere)
{
    // Frames 1 and 2 share a shape, so the worker's hand-overs show the repeats too.
    const std::vector<std::vector<fixtures::Pixel>> keys = {{{5, 3}}, {{2, 1}}, {{2, 1}}};
    fixtures::writeColourFrames(m_dir / "three.gif", 6, 4, {1, 1, 1}, keys);
    m_window.setTakesFramesFromWorker(true);
    start(m_dir / "three.gif");
    ASSERT_TRUE(serveUntilDraws(7));
    stop();

    const auto draws = m_window.callsOf(Kind::Draw);
    ASSERT_GE(draws.size(), 7u);
    const std::thread::id uiThread = std::this_thread::get_id();
    EXPECT_EQ(draws[0].thread, uiThread) << "the first frame shows the window";
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("shown frame " + std::to_string(i));
        EXPECT_EQ(draws[i].index, static_cast<std::uint32_t>((i + 1) % 3));
        EXPECT_EQ(draws[i].probe, opaque(fixtures::frameRgb(static_cast<int>((i + 1) % 3))));
        EXPECT_EQ(draws[i].readyFlag, 1);
        if (i > 0) {
            EXPECT_NE(draws[i].thread, uiThread);
        }
    }
    std::vector<std::uint32_t> shapedFrames;
    for (const auto &call : m_window.callsOf(Kind::Shape))
        shapedFrames.push_back(call.index);
    ASSERT_GE(shapedFrames.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(shapedFrames.begin(), shapedFrames.begin() + 3),
              (std::vector<std::uint32_t>{1, 0, 1}));
    EXPECT_EQ(g_bAnimReady, 0);
}

} // namespace animation
