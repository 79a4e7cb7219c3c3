#include "StopRequest.h"

#include <utility>

namespace animation {

void StopRequest::request()
{
    // The promise takes one value; a second request finds the first made.
    if (!m_requested.exchange(true))
        m_request.set_value();
    const std::lock_guard lock(m_pauseLock);
    if (!std::exchange(m_pauseEnded, true))
        m_pauseEnd.set_value();
}

void StopRequest::pause()
{
    const std::lock_guard lock(m_pauseLock);
    if (m_paused)
        return;
    m_paused = true;
    m_pauseEnd = std::promise<void>();
    m_pauseEnds = m_pauseEnd.get_future().share();
    m_pauseEnded = false;
    if (m_requested.load()) {
        m_pauseEnded = true;
        m_pauseEnd.set_value();
    }
}

void StopRequest::resume()
{
    const std::lock_guard lock(m_pauseLock);
    m_paused = false;
    if (!std::exchange(m_pauseEnded, true))
        m_pauseEnd.set_value();
}

bool StopRequest::isPaused() const
{
    const std::lock_guard lock(m_pauseLock);
    return m_paused;
}

bool StopRequest::waitWhilePaused()
{
    for (;;) {
        std::shared_future<void> ends;
        {
            const std::lock_guard lock(m_pauseLock);
            if (!m_paused || m_requested.load())
                return !m_requested.load();
            ends = m_pauseEnds;
        }
        // No frame is due while nobody sees them, so the wait is for the pause's end alone.
        ends.wait();
    }
}

bool StopRequest::sleepUntil(Clock::time_point deadline)
{
    return !m_clock.waitUntil(m_requestMade, deadline);
}

} // namespace animation
