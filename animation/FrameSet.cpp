#include "FrameSet.h"

#include <limits>
#include <utility>

namespace animation {

FrameSet::FrameSet(std::unique_ptr<image::Image> image)
    : m_image(std::move(image))
{}

void FrameSet::readSize()
{
    m_width = m_image->width();
    m_height = m_image->height();
}

void FrameSet::countFrames()
{
    m_frameCount = m_image->frameCount();
}

void FrameSet::readKeyColour()
{
    m_keyColour = kDefaultKeyColour;
    if (const auto colour = m_image->pixel(0, 0))
        m_keyColour = *colour;
}

void FrameSet::fetchDelays()
{
    m_delays = m_image->frameDelays();
}

int FrameSet::delayMs(std::uint32_t k) const
{
    return frameDelayMs(m_delays.status, m_delays.hundredths, k);
}

int frameDelayMs(image::ImageStatus status, std::span<const std::int32_t> hundredths,
                 std::uint32_t k)
{
    if (status != image::ImageStatus::Ok || k >= hundredths.size())
        return FrameSet::kDefaultDelayMs;
    // Widened so a stored value too large for milliseconds in 32 bits waits as long as it can
    // instead of wrapping round to a short or negative delay.
    const std::int64_t ms = std::int64_t{hundredths[k]} * 10;
    if (ms <= 0)
        return FrameSet::kDefaultDelayMs;
    return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

} // namespace animation
