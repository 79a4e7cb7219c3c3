#include "OpaqueFrame.h"

#include "platform/DevicePixels.h"

#include <algorithm>
#include <new>
#include <utility>
#include <windows.h>

namespace platform {
namespace {

Rect intersected(const Rect &a, const Rect &b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool isEmptyRect(const Rect &r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

bool contains(const Rect &outer, const Rect &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

void OpaqueFrame::clear()
{
    m_frame = frame::Frame();
    m_composedKey = 0;
    // The next picture may be of another size; a large buffer is not kept for it.
    std::vector<std::uint32_t>().swap(m_composed);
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

OpaqueFrame::Part OpaqueFrame::composed(const Rect &wanted)
{
    const Rect area =
        intersected(wanted, Rect{0, 0, static_cast<int>(width()), static_cast<int>(height())});
    if (m_frame.isNull() || isEmptyRect(area))
        return {};
    if (m_frame.cacheKey() != m_composedKey || !contains(m_composedArea, area)) {
        try {
            compose(area);
        } catch (const std::bad_alloc &) {
            // The paint goes on without the frame rather than failing in the window procedure;
            // a later paint of a smaller part tries again. Said once for each frame.
            std::vector<std::uint32_t>().swap(m_composed);
            m_composedKey = 0;
            if (std::exchange(m_uncomposableKey, m_frame.cacheKey()) != m_frame.cacheKey())
                OutputDebugStringW(L"tumbo: no memory to compose the frame; the window shows "
                                   L"its background\n");
            return {};
        }
        m_composedArea = area;
        m_composedKey = m_frame.cacheKey();
    }
    return {m_composed.data(), m_composedArea};
}

void OpaqueFrame::compose(const Rect &area)
{
    const auto columns = static_cast<std::size_t>(area.right - area.left);
    const auto rows = static_cast<std::size_t>(area.bottom - area.top);
    m_composedKey = 0;
    m_composed.resize(columns * rows);
    // The logical pixel each device column and row of the area shows.
    std::vector<int> logicalColumn(columns);
    for (std::size_t x = 0; x < columns; ++x)
        logicalColumn[x] = toLogicalPixel(area.left + static_cast<int>(x), m_ratio);
    const auto from = static_cast<std::size_t>(logicalColumn.front());
    const auto to = static_cast<std::size_t>(logicalColumn.back()) + 1;
    // One logical row, composed over the background for the columns the area spans.
    std::vector<std::uint32_t> logicalRow(to);
    int composedRow = -1;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t *out = m_composed.data() + y * columns;
        const int row = toLogicalPixel(area.top + static_cast<int>(y), m_ratio);
        // A device row of the same logical row as the one above is a copy of it.
        if (row == composedRow) {
            std::copy_n(out - columns, columns, out);
            continue;
        }
        m_blend.composeRow(m_frame, static_cast<std::uint32_t>(row), from, to, logicalRow.data());
        for (std::size_t x = 0; x < columns; ++x)
            out[x] = logicalRow[static_cast<std::size_t>(logicalColumn[x])];
        composedRow = row;
    }
}

} // namespace platform
