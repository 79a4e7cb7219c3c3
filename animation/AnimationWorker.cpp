#include "AnimationWorker.h"

#include "AnimationRun.h"
#include "StopRequest.h"
#include "platform/FailureMessage.h"
#include "platform/UiCallChannel.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <utility>

namespace animation {

std::mutex g_csState;
std::mutex g_csDraw;
int g_bAnimReady = 0;
image::Image *g_pCurImage = nullptr;
const AnimationThreadHandle g_hAnimThread;

// What the UI thread and one worker share about that worker's run.
struct AnimationWorker::Run {
    explicit Run(FrameClock &clock)
        : stop(clock)
    {}
    StopRequest stop;
    std::atomic<bool> ended = false;
};

namespace {

AnimationWorker *s_worker = nullptr;

} // namespace

AnimationWorker::AnimationWorker(AnimationWindow &window, platform::UiCallChannel &channel,
                                 FrameClock &clock)
    : m_window(window)
    , m_channel(channel)
    , m_clock(clock)
{}

AnimationWorker::~AnimationWorker()
{
    stop();
}

bool AnimationWorker::start(std::u16string name)
{
    auto run = std::make_shared<Run>(m_clock);
    if (m_paused)
        run->stop.pause();
    try {
        m_thread = std::thread([this, name = std::move(name), run] {
            // An exception that left the thread would end the program; the run ends instead, as
            // a stop ends it, and the pet keeps its last frame until the user switches.
            try {
                AnimateThread(name, run);
            } catch (...) {
                platform::logUnexpected("the animation worker", std::current_exception());
            }
            run->ended = true;
            m_channel.wake();
        });
    } catch (const std::system_error &) {
        return false;
    }
    m_run = std::move(run);
    return true;
}

void AnimationWorker::stop()
{
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 0;
        if (m_run)
            m_run->stop.request();
    }
    if (!m_thread.joinable())
        return;
    m_channel.serveUntil([run = m_run.get()] { return run->ended.load(); });
    m_thread.join();
    m_run.reset();
    m_window.releaseFrames();
}

void AnimationWorker::pause()
{
    m_paused = true;
    if (m_run)
        m_run->stop.pause();
}

void AnimationWorker::resume()
{
    m_paused = false;
    if (m_run)
        m_run->stop.resume();
}

void AnimationWorker::AnimateThread(const std::u16string &name, const std::shared_ptr<Run> &run)
{
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 0;
    }
    const image::ImageStatus status =
        AnimationRun(m_window, m_channel, run->stop).play(name.c_str());
    if (status != image::ImageStatus::Ok) {
        // Posted rather than called: the window answers by stopping this worker and starting the
        // next, which it could not do while this thread waited inside a call.
        m_channel.post([run, window = &m_window, name, status] {
            if (!run->stop.isRequested())
                window->animationFailed(name, status);
        });
    }
}

void setAnimationWorker(AnimationWorker *worker)
{
    s_worker = worker;
}

bool StartAnimation(const char16_t *name)
{
    return s_worker != nullptr && s_worker->start(name);
}

void StopAnimation()
{
    if (s_worker != nullptr) {
        s_worker->stop();
        return;
    }
    const std::lock_guard lock(g_csState);
    g_bAnimReady = 0;
}

bool AnimationThreadHandle::joinable() const
{
    return s_worker != nullptr && s_worker->isRunning();
}

} // namespace animation
