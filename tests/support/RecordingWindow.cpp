/*
 * Turns window calls into entries of one list, stamped with the time, the thread and the value of
 * g_bAnimReady. Calls on the UI thread read that flag under g_csState; a frame taken on the worker
 * reads it directly, as the worker holds that lock already. Both ways meet in recordWithFlag(),
 * which appends under m_recordLock. Hooks run once their entry is made and m_recordLock is free
 * again, so they may count entries themselves.
 */
#include "RecordingWindow.h"

#include "animation/AnimationWorker.h"

#include <algorithm>
#include <iterator>
#include <mutex>

RecordingWindow::RecordingWindow(platform::Rect screen, int probeX, int probeY)
    : m_screen(screen)
    , m_probeX(probeX)
    , m_probeY(probeY)
{}

void RecordingWindow::setSavedPosition(std::int32_t x, std::int32_t y)
{
    m_posX = x;
    m_posY = y;
}

animation::PlacementContext RecordingWindow::placementContext()
{
    record(Kind::Placement);
    return {m_screen, m_posX, m_posY};
}

void RecordingWindow::moveWindow(int x, int y, int width, int height)
{
    m_posX = x;
    m_posY = y;
    Call &call = record(Kind::Move);
    call.moveTo = {x, y};
    call.width = width;
    call.height = height;
}

void RecordingWindow::setForegroundWindow()
{
    record(Kind::Foreground);
}

void RecordingWindow::presentFrame(const animation::FrameHandOff &frame)
{
    int readyFlag = 0;
    {
        // Released before the frame is recorded, so a draw hook that locks g_csState, as a paint
        // does, does not find it held by this call.
        const std::lock_guard lock(animation::g_csState);
        readyFlag = animation::g_bAnimReady;
    }
    recordFrame(frame, readyFlag);
}

bool RecordingWindow::presentFrameFromWorker(const animation::FrameHandOff &frame)
{
    // A refusal leaves no entry, so a frame then handed to presentFrame() is counted once.
    if (!m_takesFramesFromWorker)
        return false;
    // The worker holds g_csState here.
    recordFrame(frame, animation::g_bAnimReady);
    return true;
}

void RecordingWindow::recordFrame(const animation::FrameHandOff &frame, int readyFlag)
{
    // A null shape means the frame brings no new one. The shape hook runs before the Draw entry
    // exists, so a hook that throws leaves a Shape with no Draw after it.
    if (frame.shape != nullptr) {
        Call &call = recordWithFlag(Kind::Shape, readyFlag);
        call.shape = *frame.shape;
        call.index = frame.index;
        if (m_shapeHook)
            m_shapeHook();
    }
    Call &call = recordWithFlag(Kind::Draw, readyFlag);
    call.index = frame.index;
    call.width = static_cast<int>(frame.image.width());
    call.height = static_cast<int>(frame.image.height());
    // A probe point outside the frame leaves probe at 0: the default point (1, 0) does not exist
    // in a picture one pixel wide.
    if (m_probeX >= 0 && m_probeY >= 0 &&
        static_cast<std::uint32_t>(m_probeX) < frame.image.width() &&
        static_cast<std::uint32_t>(m_probeY) < frame.image.height())
        call.probe = frame.image.pixel(static_cast<std::uint32_t>(m_probeX),
                                       static_cast<std::uint32_t>(m_probeY));
    if (m_drawHook)
        m_drawHook();
}

void RecordingWindow::releaseFrames()
{
    // Only counted, so a release does not show up in callsAfterLastMark().
    ++m_releases;
}

void RecordingWindow::animationFailed(const std::u16string &name, image::ImageStatus status)
{
    Call &call = record(Kind::Failed);
    call.name = name;
    call.status = status;
    if (m_failureHook)
        m_failureHook();
}

void RecordingWindow::mark()
{
    record(Kind::Mark);
}

std::vector<RecordingWindow::Call> RecordingWindow::callsOf(Kind kind) const
{
    const std::lock_guard lock(m_recordLock);
    std::vector<Call> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result),
                 [kind](const Call &call) { return call.kind == kind; });
    return result;
}

int RecordingWindow::count(Kind kind) const
{
    const std::lock_guard lock(m_recordLock);
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [kind](const Call &call) { return call.kind == kind; }));
}

std::vector<RecordingWindow::Call> RecordingWindow::callsAfterLastMark() const
{
    const std::lock_guard lock(m_recordLock);
    const auto last = std::find_if(m_calls.rbegin(), m_calls.rend(),
                                   [](const Call &call) { return call.kind == Kind::Mark; });
    // base() points one past the mark found from the back: Placement, Mark, Draw gives Draw alone.
    // With no mark it is begin(), and the whole list is returned.
    return {last.base(), m_calls.end()};
}

RecordingWindow::Call &RecordingWindow::record(Kind kind)
{
    int readyFlag = 0;
    {
        const std::lock_guard lock(animation::g_csState);
        readyFlag = animation::g_bAnimReady;
    }
    return recordWithFlag(kind, readyFlag);
}

RecordingWindow::Call &RecordingWindow::recordWithFlag(Kind kind, int readyFlag)
{
    const std::lock_guard lock(m_recordLock);
    Call &call = m_calls.emplace_back();
    call.kind = kind;
    call.time = std::chrono::steady_clock::now();
    call.thread = std::this_thread::get_id();
    call.readyFlag = readyFlag;
    return call;
}
