// Prints how fast StopAnimation returns and how closely frames keep to their delays. Not a test:
// it asserts nothing and ctest does not run it.

#include "AnimationFixtures.h"
#include "RecordingWindow.h"
#include "TempDir.h"
#include "animation/AnimationWorker.h"
#include "platform/UiCallChannel.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = RecordingWindow::Kind;

namespace {

constexpr int kStops = 200;

double toMs(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One worker with the window and channel it is given, shared by all the measurements. Members are
// destroyed in reverse order, so the worker has to stay last: it goes while the window and channel
// still exist. The fixed seed repeats the same random sequence in each run of the program.
struct Bench {
    TempDir dir;
    RecordingWindow window;
    platform::UiCallChannel channel;
    std::mt19937 random{2024};
    std::u16string name;

    animation::AnimationWorker worker{window, channel};

    void start(const std::string &file)
    {
        // The measurements wait for exact counts such as one Draw, so calls recorded in the
        // previous run must go first.
        window.clear();
        name = fixtures::nameOf(dir / file);
        if (!worker.start(name)) {
            std::fputs("cannot start a worker\n", stderr);
            std::exit(1);
        }
    }

    // Serves the worker's calls until `done`; a ticker wakes the wait so `done` may look at the
    // clock.
    void serveUntil(const std::function<bool()> &done)
    {
        std::atomic<bool> served = false;
        std::thread ticker([&] {
            while (!served) {
                std::this_thread::sleep_for(5ms);
                channel.wake();
            }
        });
        channel.serveUntil(done);
        // Ends the ticker, which the join would otherwise wait for without end. The ticker may be
        // in its 5 ms sleep, so the return can come that much after `done` held.
        served = true;
        ticker.join();
    }

    double timedStop()
    {
        const auto before = Clock::now();
        worker.stop();
        return toMs(Clock::now() - before);
    }
};

void printLatencies(const char *what, std::vector<double> latencies)
{
    // The vector is this function's own copy and must not be empty. With an even number of stops
    // the median is the upper of the two middle values: for 200, index 100.
    std::sort(latencies.begin(), latencies.end());
    const double mean =
        std::accumulate(latencies.begin(), latencies.end(), 0.0) / double(latencies.size());
    std::printf("%-40s median %7.3f ms   mean %7.3f ms   worst %7.3f ms   (%zu stops)\n", what,
                latencies[latencies.size() / 2], mean, latencies.back(), latencies.size());
}

void stopWhileWaiting(Bench &bench)
{
    // Delays are in hundredths of a second, so 6000 holds the first frame for 60 s and no second
    // draw comes in the few milliseconds before the stop.
    fixtures::writeColourFrames(bench.dir / "minute.gif", 64, 64, {6000, 6000});
    std::vector<double> latencies;
    for (int i = 0; i < kStops; ++i) {
        bench.start("minute.gif");
        bench.serveUntil([&bench] { return bench.window.count(Kind::Draw) == 1; });
        // A random 0.5 to 5 ms gives the worker time to get from the draw into its wait, and
        // varies the moment of the stop.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(500, 5000)(bench.random)));
        latencies.push_back(bench.timedStop());
    }
    printLatencies("stop during a 60 s frame delay", latencies);
}

void stopWhilePreparing(Bench &bench)
{
    fixtures::writeScatteredFrames(bench.dir / "scattered.gif", 400, 400, 30, 5);

    // How long the preparation after the window placement takes, to aim the stops inside it.
    std::vector<double> preparations;
    for (int i = 0; i < 5; ++i) {
        bench.start("scattered.gif");
        bench.serveUntil([&bench] { return bench.window.count(Kind::Foreground) == 1; });
        const auto placed = Clock::now();
        bench.serveUntil([&bench] { return bench.window.count(Kind::Shape) == 1; });
        preparations.push_back(toMs(Clock::now() - placed));
        bench.worker.stop();
    }
    std::sort(preparations.begin(), preparations.end());
    // The shortest of the five, so that a slow outlier does not push the stops past the end of the
    // preparation.
    const double preparation = preparations.front();
    std::printf("preparation of 30 frames of 400 x 400 after placement: %.1f ms\n", preparation);

    std::vector<double> latencies;
    int stillPreparing = 0;
    // The last fifth is left out as a margin: with a preparation of 50 ms, the stops are aimed 0
    // to 40 ms after the placement.
    std::uniform_real_distribution<double> moment(0.0, 0.8 * preparation);
    for (int i = 0; i < kStops; ++i) {
        bench.start("scattered.gif");
        bench.serveUntil([&bench] { return bench.window.count(Kind::Foreground) == 1; });
        std::this_thread::sleep_for(
            std::chrono::duration<double, std::milli>(moment(bench.random)));
        latencies.push_back(bench.timedStop());
        // No Shape call means that the stop came before the first frame; the printed count shows
        // how many stops hit their aim.
        stillPreparing += bench.window.count(Kind::Shape) == 0 ? 1 : 0;
    }
    printLatencies("stop while building the masks", latencies);
    std::printf("%-40s %d of %d stops came before the first frame\n", "", stillPreparing, kStops);

    // The share of the clean-up: a stop as the first frame is about to be shown.
    latencies.clear();
    for (int i = 0; i < kStops / 4; ++i) {
        bench.start("scattered.gif");
        bench.serveUntil([&bench] { return bench.window.count(Kind::Shape) == 1; });
        latencies.push_back(bench.timedStop());
    }
    printLatencies("stop of the prepared picture", latencies);
}

// Plays a three-frame GIF for 10 s with `workPerFrame` spent in each draw, then compares the gaps
// between draws with the nominal delay.
void framePeriods(Bench &bench, int hundredths, Clock::duration workPerFrame)
{
    const std::string file = "period" + std::to_string(hundredths) + ".gif";
    fixtures::writeColourFrames(bench.dir / file, 64, 64, {hundredths, hundredths, hundredths});
    bench.window.setDrawHook([workPerFrame] { std::this_thread::sleep_for(workPerFrame); });
    bench.start(file);
    const auto end = Clock::now() + 10s;
    bench.serveUntil([end] { return Clock::now() >= end; });
    bench.worker.stop();
    // The window is shared, so the sleep must not stay behind for the next measurement.
    bench.window.setDrawHook({});

    const auto draws = bench.window.callsOf(Kind::Draw);
    std::vector<double> periods;
    // n draws give n - 1 periods, so the figures below need at least two draws.
    for (std::size_t i = 1; i < draws.size(); ++i)
        periods.push_back(toMs(draws[i].time - draws[i - 1].time));
    const double delay = hundredths * 10.0;
    const double mean =
        std::accumulate(periods.begin(), periods.end(), 0.0) / double(periods.size());
    double squares = 0;
    for (const double period : periods)
        squares += (period - mean) * (period - mean);
    const double jitter = std::sqrt(squares / double(periods.size()));
    const double worst = *std::max_element(periods.begin(), periods.end());
    // The mean error is relative to the delay: a mean of 50.5 ms against 50 ms prints +1.000 %.
    std::printf("delay %3.0f ms, work %2.0f ms: %5zu frames   mean period %8.3f ms   mean error "
                "%+6.3f %%   jitter (sd) %6.3f ms   longest %7.3f ms\n",
                delay, toMs(workPerFrame), draws.size(), mean, 100.0 * (mean - delay) / delay,
                jitter, worst);
}

} // namespace

int main(int argc, char **argv)
{
    // Line by line, so figures show up while the slower parts still run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    Bench bench;
    std::puts("StopAnimation latency");
    stopWhileWaiting(bench);
    stopWhilePreparing(bench);
    std::puts("\nFrame period over 10 s (work: time the UI thread spends in each draw)");
    for (const int hundredths : {1, 5, 10})
        framePeriods(bench, hundredths, 0ms);
    // Shows whether drawing time adds to the delay: 8 ms on top of 50 ms would give a mean of 58
    // ms and an error of +16 %.
    framePeriods(bench, 5, 8ms);
    return 0;
}
