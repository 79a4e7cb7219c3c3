#include "AnimationRun.h"

#include "AnimationWorker.h"
#include "Placement.h"
#include "image/Image.h"
#include "platform/Folder.h"
#include "platform/UiCallChannel.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

namespace animation {

AnimationRun::AnimationRun(AnimationWindow &window, platform::UiCallChannel &channel,
                           StopRequest &stop)
    : m_window(window)
    , m_channel(channel)
    , m_stop(stop)
{}

AnimationRun::~AnimationRun()
{
    cleanUp();
}

image::ImageStatus AnimationRun::play(const char16_t *name)
{
    if (const image::ImageStatus status = open(name); status != image::ImageStatus::Ok)
        return status;
    if (m_stop.isRequested() || !placeWindow())
        return image::ImageStatus::Ok;

    m_frames->countFrames();
    if (m_frames->frameCount() == 0) {
        const image::ImageStatus status = m_frames->image().lastStatus();
        return status == image::ImageStatus::Ok ? image::ImageStatus::GenericError : status;
    }
    if (m_stop.isRequested() || !prepareFrames() || !raiseReadyFlag())
        return image::ImageStatus::Ok;

    runFrameLoop();
    return image::ImageStatus::Ok;
}

image::ImageStatus AnimationRun::open(const char16_t *name)
{
    image::Image::OpenResult opened =
        image::Image::open(platform::fileSystemPath(name), [this] { return m_stop.isRequested(); });
    {
        const std::lock_guard lock(g_csState);
        g_pCurImage = opened.image.get();
    }
    if (opened.status != image::ImageStatus::Ok)
        return opened.status;
    m_frames = std::make_unique<FrameSet>(std::move(opened.image));
    m_frames->readSize();
    return image::ImageStatus::Ok;
}

bool AnimationRun::placeWindow()
{
    PlacementContext context;
    if (!windowCall([this, &context] { context = m_window.placementContext(); }))
        return false;

    const int width = static_cast<int>(m_frames->width());
    const int height = static_cast<int>(m_frames->height());
    const Placement placement =
        initialPlacement(context.savedX, context.savedY, width, height, context.screen);
    return windowCall([this, placement, width, height] {
               m_window.moveWindow(placement.x, placement.y, width, height);
           }) &&
           windowCall([this] { m_window.setForegroundWindow(); });
}

bool AnimationRun::prepareFrames()
{
    m_frames->readKeyColour();
    if (m_stop.isRequested())
        return false;
    std::optional<std::vector<FrameMask>> masks =
        buildFrameMasks(*m_frames, [this] { return m_stop.isRequested(); });
    if (!masks || m_stop.isRequested())
        return false;
    m_masks = std::move(*masks);
    markRepeatedShapes();
    m_frames->fetchDelays();
    return true;
}

void AnimationRun::markRepeatedShapes()
{
    // Frames play in a loop, so frame k follows frame k - 1 and frame 0 follows the last one.
    const std::size_t count = m_masks.size();
    m_sameShapeAsPrevious.assign(count, false);
    // A mask's banding is unique to its pixels, so comparing rectangle lists finds the repeats
    // without the exclusive or that costs much on large, finely cut frames.
    for (std::size_t k = 0; k < count; ++k)
        m_sameShapeAsPrevious[k] = m_masks[k] == m_masks[(k + count - 1) % count];
}

bool AnimationRun::raiseReadyFlag()
{
    const std::lock_guard lock(g_csState);
    // StopAnimation lowers the flag and asks for the stop under this lock, so a stop asked during
    // preparation is seen here and the flag stays down.
    if (m_stop.isRequested())
        return false;
    g_bAnimReady = 1;
    return true;
}

void AnimationRun::runFrameLoop()
{
    using Milliseconds = std::chrono::milliseconds;
    const std::uint32_t count = m_frames->frameCount();
    std::uint32_t k = 0;
    StopRequest::Clock::time_point due = m_stop.now();
    bool shapeSet = false;
    // After a pause the window's outline is the one of the last frame shown, which need not be
    // the one before the next.
    bool outlineUnknown = false;
    for (;;) {
        if (m_stop.isPaused()) {
            if (!m_stop.waitWhilePaused())
                return;
            catchUp(k, due);
            outlineUnknown = true;
        }
        k = k + 1 == count ? 0 : k + 1;
        FrameHandOff frame;
        frame.index = k;
        frame.shape =
            shapeSet && !outlineUnknown && m_sameShapeAsPrevious[k] ? nullptr : &m_masks[k];
        {
            const std::lock_guard lock(g_csDraw);
            m_frames->image().selectActiveFrame(k);
            frame.image = m_frames->image().activeFrame();
        }
        // The first frame goes through the UI thread, which shows the window with it; the rest
        // go straight to the window where it can take them, which spares the UI thread a wake-up
        // a frame. Under g_csState, so no frame is shown once a stop has lowered the flag.
        bool presented = false;
        if (shapeSet) {
            const std::lock_guard lock(g_csState);
            if (g_bAnimReady == 0)
                return;
            presented = m_window.presentFrameFromWorker(frame);
        }
        if (!presented && !windowCall([this, &frame] { m_window.presentFrame(frame); }))
            return;
        shapeSet = true;
        outlineUnknown = false;
        const Milliseconds delay(m_frames->delayMs(k));
        {
            const std::lock_guard lock(g_csState);
            if (g_bAnimReady == 0)
                return;
        }
        // Frames keep to a fixed schedule, so the time a frame's own work takes comes out of its
        // wait. After a stall of more than a whole delay the schedule starts again from now
        // instead of rushing the missed frames out.
        due += delay;
        if (const auto now = m_stop.now(); now - due > delay)
            due = now;
        // Each frame is shown at its own time, by this thread: a frame handed to the window
        // system ahead of its time would have to be taken back whenever anything else painted the
        // window, and a clock that is not this one decides when it shows. A pause that comes
        // meanwhile is seen when the sleep ends, before the next frame.
        if (!m_stop.sleepUntil(due))
            return;
    }
}

void AnimationRun::catchUp(std::uint32_t &k, StopRequest::Clock::time_point &due) const
{
    std::vector<int> delays(m_frames->frameCount());
    for (std::uint32_t i = 0; i < delays.size(); ++i)
        delays[i] = m_frames->delayMs(i);
    const ScheduleSpot spot = skipMissedFrames(delays, {k, due}, m_stop.now());
    k = spot.shown;
    due = spot.nextDue;
}

ScheduleSpot skipMissedFrames(const std::vector<int> &delaysMs, ScheduleSpot spot,
                              StopRequest::Clock::time_point now)
{
    const auto count = static_cast<std::uint32_t>(delaysMs.size());
    if (count == 0 || now <= spot.nextDue)
        return spot;
    std::chrono::milliseconds loop{0};
    for (const int delay : delaysMs)
        loop += std::chrono::milliseconds(delay);
    if (loop.count() > 0)
        spot.nextDue += (now - spot.nextDue) / loop * loop;
    for (;;) {
        const std::uint32_t next = spot.shown + 1 == count ? 0 : spot.shown + 1;
        const std::chrono::milliseconds delay(delaysMs[next]);
        if (delay.count() <= 0 || spot.nextDue + delay > now)
            return spot;
        spot.shown = next;
        spot.nextDue += delay;
    }
}

bool AnimationRun::windowCall(const std::function<void()> &work)
{
    bool ran = false;
    m_channel.call([this, &work, &ran] {
        // The stop is asked on this same thread, so once it is, no window call of this run runs.
        if (m_stop.isRequested())
            return;
        work();
        ran = true;
    });
    return ran;
}

void AnimationRun::cleanUp()
{
    // A run that ends without a stop, by an exception, still has the flag up: the UI thread's
    // paint must not reach for the image freed here.
    {
        const std::lock_guard lock(g_csState);
        g_bAnimReady = 0;
    }
    m_masks.clear();
    m_frames.reset();
}

} // namespace animation
