#include "StopRequest.h"

namespace animation {

void StopRequest::request()
{
    // The promise takes one value; a second request finds the first made.
    if (!m_requested.exchange(true))
        m_request.set_value();
}

bool StopRequest::sleepUntil(Clock::time_point deadline)
{
    return !m_clock.waitUntil(m_requestMade, deadline);
}

} // namespace animation
