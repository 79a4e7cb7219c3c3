#include "OpaqueFrame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {
namespace {

// x * a / 255 on each of the four channels, rounded as the Linux window's blending rounds, so
// the pet's soft edges look the same on both systems.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
    x &= 0xFF00FF00u;
    return x | t;
}

// A straight ARGB colour with its colours multiplied by its alpha.
std::uint32_t premultiply(std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 255u)
        return argb;
    return (byteMul(argb, alpha) & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace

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

std::uint32_t OpaqueFrame::overBackground(std::uint32_t premultiplied) const
{
    if (premultiplied >= 0xFF000000u)
        return premultiplied;
    if (premultiplied == 0)
        return m_background;
    return 0xFF000000u | (premultiplied + byteMul(m_background, 255u - (premultiplied >> 24)));
}

void OpaqueFrame::compose()
{
    const std::size_t width = m_frame.width();
    const std::uint32_t height = m_frame.height();
    m_composed.resize(width * height);
    const image::PixelFormat format = m_frame.format();
    // A palette frame is composed through its few colours, each blended once; an index past the
    // table is transparent, which leaves the background.
    std::array<std::uint32_t, 256> palette{};
    if (format == image::PixelFormat::Indexed8) {
        palette.fill(m_background);
        const std::span<const std::uint32_t> colours = m_frame.colourTable();
        for (std::size_t i = 0; i < colours.size() && i < palette.size(); ++i)
            palette[i] = overBackground(premultiply(colours[i]));
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t *out = m_composed.data() + y * width;
        const std::uint8_t *in = m_frame.constRow(y);
        if (format == image::PixelFormat::Indexed8) {
            for (std::size_t x = 0; x < width; ++x)
                out[x] = palette[in[x]];
            continue;
        }
        // The rows of a frame need not be aligned for 32-bit reads, so they are copied first.
        std::memcpy(out, in, width * sizeof(std::uint32_t));
        if (format == image::PixelFormat::Argb32)
            std::transform(out, out + width, out, premultiply);
        std::transform(out, out + width, out,
                       [this](std::uint32_t pixel) { return overBackground(pixel); });
    }
}

} // namespace platform
