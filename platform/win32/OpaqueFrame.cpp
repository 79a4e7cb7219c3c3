#include "OpaqueFrame.h"

namespace platform {

void OpaqueFrame::clear()
{
    m_frame = image::Frame();
    m_composedKey = 0;
    // The next picture may be of another size; a large buffer is not kept for it.
    std::vector<std::uint32_t>().swap(m_composed);
}

const std::vector<std::uint32_t> &OpaqueFrame::pixels()
{
    if (m_frame.isNull()) {
        m_composed.clear();
        m_composedKey = 0;
    } else if (m_frame.cacheKey() != m_composedKey) {
        compose();
        m_composedKey = m_frame.cacheKey();
    }
    return m_composed;
}

void OpaqueFrame::compose()
{
    const std::size_t width = m_frame.width();
    m_composed.resize(width * m_frame.height());
    for (std::uint32_t y = 0; y < m_frame.height(); ++y)
        m_blend.composeRow(m_frame, y, 0, width, m_composed.data() + y * width);
}

} // namespace platform
