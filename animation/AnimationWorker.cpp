#include "AnimationWorker.h"

#include "AnimationRun.h"
#include "StopRequest.h"
#include "platform/UiCallChannel.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>

std::mutex g_csState;
std::mutex g_csDraw;
std::thread g_hAnimThread;
int g_bAnimReady = 0;
image::Image *g_pCurImage = nullptr;

namespace {

// What the UI thread and one worker share about that worker's run.
struct WorkerRun {
    StopRequest stop;
    std::atomic<bool> ended = false;
};

AnimationWindow *s_window = nullptr;
platform::UiCallChannel *s_channel = nullptr;
// The run of the worker in g_hAnimThread. Written by the UI thread while no worker runs.
std::shared_ptr<WorkerRun> s_run;

} // namespace

void setAnimationMainWindow(AnimationWindow *window, platform::UiCallChannel *channel)
{
    s_window = window;
    s_channel = channel;
}

bool StartAnimation(const char16_t *name)
{
    auto run = std::make_shared<WorkerRun>();
    platform::UiCallChannel *const channel = s_channel;
    s_run = run;
    try {
        g_hAnimThread = std::thread([name, run, channel] {
            AnimateThread(name);
            run->ended = true;
            if (channel != nullptr)
                channel->wake();
        });
    } catch (const std::system_error &) {
        s_run.reset();
        return false;
    }
    return true;
}

void StopAnimation()
{
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 0;
        if (s_run)
            s_run->stop.request();
    }
    if (!g_hAnimThread.joinable())
        return;
    if (s_channel != nullptr)
        s_channel->serveUntil([run = s_run.get()] { return run->ended.load(); });
    g_hAnimThread.join();
    s_run.reset();
}

unsigned AnimateThread(const char16_t *name)
{
    const std::shared_ptr<WorkerRun> run = s_run;
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 0;
    }
    AnimationWindow *const window = s_window;
    platform::UiCallChannel *const channel = s_channel;
    if (window == nullptr || channel == nullptr)
        return 0;

    const image::ImageStatus status = AnimationRun(*window, *channel, run->stop).play(name);
    if (status != image::ImageStatus::Ok) {
        // Posted rather than called: the window answers by stopping this worker and starting the
        // next, which it could not do while this thread waited inside a call.
        channel->post([run, window, picture = std::u16string(name), status] {
            if (!run->stop.isRequested())
                window->animationFailed(picture, status);
        });
    }
    return 0;
}
