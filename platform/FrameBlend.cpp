/*
 * Turns frame rows of three pixel formats into opaque pixels over one background colour. Straight
 * colours pass through premultiply and then over, while premultiplied ones go to over directly.
 * Palette frames take the same path once per colour, and the results stay in the object until a
 * frame with another cache key arrives.
 */
#include "FrameBlend.h"

#include <cstring>

namespace platform {
namespace {

// x * a / 255 on each of the four channels, rounded as Qt's own blending rounds.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    // Two channels share one multiplication, each in a 16-bit lane that 255 * 255 plus the
    // rounding terms cannot overflow. For 255 * 128: 32640 + 127 + 128 = 32895, and >> 8 gives
    // 128.
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
    x &= 0xFF00FF00u;
    return x | t;
}

} // namespace

std::uint32_t premultiply(std::uint32_t straight)
{
    const std::uint32_t alpha = straight >> 24;
    if (alpha == 255u)
        return straight;
    // byteMul scales alpha by itself too, 128 becoming 64, so the original alpha is put back.
    return (byteMul(straight, alpha) & 0x00FFFFFFu) | (alpha << 24);
}

std::uint32_t BackgroundBlend::over(std::uint32_t premultiplied) const
{
    if (premultiplied >= 0xFF000000u)
        return premultiplied;
    if (premultiplied == 0)
        return m_background;
    // No channel carries into its neighbour as long as each colour is at most its alpha, because
    // the background's share is at most 255 - alpha.
    return 0xFF000000u | (premultiplied + byteMul(m_background, 255u - (premultiplied >> 24)));
}

void BackgroundBlend::composeRow(const frame::Frame &frame, std::uint32_t y, std::size_t from,
                                 std::size_t to, std::uint32_t *out)
{
    const std::uint8_t *row = frame.constRow(y);
    switch (frame.format()) {
    case frame::PixelFormat::Indexed8:
        if (m_paletteKey != frame.cacheKey()) {
            m_paletteKey = frame.cacheKey();
            // Entries beyond the colour table keep the background, and with 256 entries no 8-bit
            // index can fall outside the array.
            m_palette.fill(m_background);
            const std::span<const std::uint32_t> colours = frame.colourTable();
            for (std::size_t i = 0; i < colours.size() && i < m_palette.size(); ++i)
                m_palette[i] = over(premultiply(colours[i]));
        }
        for (std::size_t x = from; x < to; ++x)
            out[x] = m_palette[row[x]];
        return;
    case frame::PixelFormat::Argb32:
        for (std::size_t x = from; x < to; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * 4u, 4u);
            out[x] = over(premultiply(pixel));
        }
        return;
    case frame::PixelFormat::Argb32Premultiplied:
        break;
    }
    for (std::size_t x = from; x < to; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * 4u, 4u);
        out[x] = over(pixel);
    }
}

} // namespace platform
