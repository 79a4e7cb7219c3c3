#include "RecordingWindow.h"

#include "animation/AnimationWorker.h"

#include <QThread>

#include <algorithm>
#include <iterator>
#include <mutex>

RecordingWindow::RecordingWindow(ScreenSize screen, int probeX, int probeY)
    : m_screen(screen)
    , m_probeX(probeX)
    , m_probeY(probeY)
{}

ScreenSize RecordingWindow::primaryScreenSize()
{
    record(Kind::ScreenSize);
    return m_screen;
}

void RecordingWindow::moveWindow(int x, int y, int width, int height)
{
    Call &call = record(Kind::Move);
    call.moveTo = {x, y};
    call.width = width;
    call.height = height;
}

void RecordingWindow::setForegroundWindow()
{
    record(Kind::Foreground);
}

bool RecordingWindow::setWindowRgn(const platform::Region &shape)
{
    record(Kind::Shape).shape = shape;
    if (m_shapeHook)
        m_shapeHook();
    return true;
}

void RecordingWindow::drawFrame(const QImage &frame)
{
    Call &call = record(Kind::Draw);
    call.width = frame.width();
    call.height = frame.height();
    if (frame.valid(m_probeX, m_probeY))
        call.probe = frame.pixel(m_probeX, m_probeY);
    if (m_drawHook)
        m_drawHook();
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
    std::vector<Call> result;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(result),
                 [kind](const Call &call) { return call.kind == kind; });
    return result;
}

int RecordingWindow::count(Kind kind) const
{
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [kind](const Call &call) { return call.kind == kind; }));
}

std::vector<RecordingWindow::Call> RecordingWindow::callsAfterLastMark() const
{
    const auto last = std::find_if(m_calls.rbegin(), m_calls.rend(),
                                   [](const Call &call) { return call.kind == Kind::Mark; });
    return {last.base(), m_calls.end()};
}

RecordingWindow::Call &RecordingWindow::record(Kind kind)
{
    Call &call = m_calls.emplace_back();
    call.kind = kind;
    call.time = std::chrono::steady_clock::now();
    call.thread = QThread::currentThreadId();
    const std::lock_guard lock(g_csState);
    call.readyFlag = g_bAnimReady;
    return call;
}
