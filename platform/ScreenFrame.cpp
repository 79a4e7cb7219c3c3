/*
 * Blends a held image over a background colour and caches the result. Holding a frame only stores
 * it; the blending waits for composed(), which returns the cached image while the source's
 * cacheKey matches the one recorded. Changes of cutout or outline zero that key, since the
 * source's own key does not reflect them.
 */
#include "ScreenFrame.h"

namespace platform {
namespace {

// x * a / 255 on each of the four channels, rounded as Qt's own blending rounds.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    // Two channels are multiplied at once, each in a 16-bit lane. For channel 200 and a = 127,
    // 25400 + 99 + 128 = 25627, and the shift by 8 gives 100.
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
    x &= 0xFF00FF00u;
    return x | t;
}

} // namespace

void ScreenFrame::setCutout(Cutout cutout)
{
    if (cutout == m_cutout)
        return;
    m_cutout = cutout;
    m_composedKey = 0;
}

void ScreenFrame::hold(const QImage &frame)
{
    m_source = frame;
}

void ScreenFrame::setOutline(const QRegion &outline)
{
    m_outline = outline;
    m_composedKey = 0;
}

void ScreenFrame::clear()
{
    m_source = QImage();
    m_composed = QImage();
    m_composedKey = 0;
}

const QImage &ScreenFrame::composed()
{
    if (m_source.isNull() || m_source.cacheKey() == m_composedKey)
        return m_composed;
    const QImage source = m_source.format() == QImage::Format_ARGB32_Premultiplied
                              ? m_source
                              : m_source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage::Format format = m_cutout == Cutout::Transparent
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_RGB32;
    // The buffer of the last frame is reused when nothing else holds it.
    if (m_composed.size() != source.size() || m_composed.format() != format)
        m_composed = QImage(source.size(), format);
    // Clipping to the frame keeps the row loops below inside both images.
    const QRegion shown =
        m_outline ? m_outline->intersected(source.rect()) : QRegion(source.rect());
    // Without a cut-out part the loops write every pixel, so the fill is skipped.
    if (shown != QRegion(source.rect()))
        m_composed.fill(m_cutout == Cutout::Transparent ? 0u : m_background);
    for (const QRect &span : shown) {
        const auto left = static_cast<std::size_t>(span.left());
        const auto right = left + static_cast<std::size_t>(span.width());
        for (int y = span.top(); y <= span.bottom(); ++y) {
            const auto *in = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y));
            auto *out = reinterpret_cast<std::uint32_t *>(m_composed.scanLine(y));
            for (std::size_t x = left; x < right; ++x) {
                const std::uint32_t s = in[x];
                // Premultiplied channels never exceed alpha, so the sum below cannot carry:
                // 0x80800000 over white adds 0x7F7F7F7F and gives 0xFFFF7F7F.
                if (s >= 0xFF000000u)
                    out[x] = s;
                else if (s == 0)
                    out[x] = m_background;
                else
                    out[x] = 0xFF000000u | (s + byteMul(m_background, 255u - (s >> 24)));
            }
        }
    }
    // The key comes from m_source, as a converted copy has a key of its own.
    m_composedKey = m_source.cacheKey();
    return m_composed;
}

} // namespace platform
