#include "OpaqueFrame.h"

#include "platform/DevicePixels.h"

#include <algorithm>

namespace platform {

void OpaqueFrame::clear()
{
    m_frame = image::Frame();
    m_composedKey = 0;
    // The next picture may be of another size; a large buffer is not kept for it.
    std::vector<std::uint32_t>().swap(m_composed);
    std::vector<std::uint32_t>().swap(m_enlarged);
}

void OpaqueFrame::setRatio(double ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    m_composedKey = 0;
}

std::uint32_t OpaqueFrame::width() const
{
    return static_cast<std::uint32_t>(toDevicePixels(static_cast<int>(m_frame.width()), m_ratio));
}

std::uint32_t OpaqueFrame::height() const
{
    return static_cast<std::uint32_t>(toDevicePixels(static_cast<int>(m_frame.height()), m_ratio));
}

const std::vector<std::uint32_t> &OpaqueFrame::pixels()
{
    if (m_frame.isNull()) {
        m_composed.clear();
        m_enlarged.clear();
        m_composedKey = 0;
    } else if (m_frame.cacheKey() != m_composedKey) {
        compose();
        if (m_ratio != 1.0)
            enlarge();
        m_composedKey = m_frame.cacheKey();
    }
    return m_ratio == 1.0 ? m_composed : m_enlarged;
}

void OpaqueFrame::compose()
{
    const std::size_t width = m_frame.width();
    m_composed.resize(width * m_frame.height());
    for (std::uint32_t y = 0; y < m_frame.height(); ++y)
        m_blend.composeRow(m_frame, y, 0, width, m_composed.data() + y * width);
}

void OpaqueFrame::enlarge()
{
    const std::vector<int> columns = logicalPixelOfEach(static_cast<int>(m_frame.width()), m_ratio);
    const std::vector<int> rows = logicalPixelOfEach(static_cast<int>(m_frame.height()), m_ratio);
    const std::size_t width = m_frame.width();
    m_enlarged.resize(columns.size() * rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::uint32_t *out = m_enlarged.data() + y * columns.size();
        // A device row of the same logical row as the one above is a copy of it.
        if (y > 0 && rows[y - 1] == rows[y]) {
            std::copy_n(out - columns.size(), columns.size(), out);
            continue;
        }
        const std::uint32_t *in = m_composed.data() + static_cast<std::size_t>(rows[y]) * width;
        for (std::size_t x = 0; x < columns.size(); ++x)
            out[x] = in[columns[x]];
    }
}

} // namespace platform
