#include "StopRequest.h"

namespace animation {

void StopRequest::request()
{
    {
        // Set under the mutex, so a worker between its check and its wait cannot miss it.
        const std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wakeUp.notify_all();
}

bool StopRequest::sleepUntil(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return !m_clock.waitUntil(m_wakeUp, lock, deadline, [this] { return m_requested.load(); });
}

} // namespace animation
