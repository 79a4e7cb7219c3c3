/*
 * Composes the held frame over a background colour, cuts it to the window's outline and enlarges
 * it on a scaled screen, doing each part only when it is asked for. The setters merely store their
 * values; composed() compares the held frame's key with m_composedKey to tell whether its buffer
 * is out of date, and m_composedArea records which parts of that buffer are done. Setting
 * m_composedKey to 0 is how a change of ratio, cutout or outline makes the next composed() start
 * over.
 */
#include "ScreenFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// `image` enlarged to `ratio` device pixels a logical pixel, each device pixel a copy of the
// logical one it lies in: a mascot's pixels stay sharp, and the outline cuts the same pixels.
void scaleInto(const QImage &image, qreal ratio, QImage &scaled)
{
    const QSize size(toDevicePixels(image.width(), ratio), toDevicePixels(image.height(), ratio));
    if (scaled.size() != size || scaled.format() != image.format())
        scaled = QImage(size, image.format());
    const std::vector<int> columns = logicalPixelOfEach(image.width(), ratio);
    const std::vector<int> rows = logicalPixelOfEach(image.height(), ratio);
    const auto rowBytes = static_cast<std::size_t>(size.width()) * 4u;
    for (int y = 0; y < size.height(); ++y) {
        auto *out = reinterpret_cast<std::uint32_t *>(scaled.scanLine(y));
        const auto row = rows[static_cast<std::size_t>(y)];
        // Device rows that fall in the same logical row are equal, so the row above is copied
        // instead of looked up again: at ratio 2, every second row is such a copy.
        if (y > 0 && rows[static_cast<std::size_t>(y) - 1] == row) {
            std::memcpy(out, scaled.constScanLine(y - 1), rowBytes);
            continue;
        }
        const auto *in = reinterpret_cast<const std::uint32_t *>(image.constScanLine(row));
        for (std::size_t x = 0; x < columns.size(); ++x)
            out[x] = in[columns[x]];
    }
    scaled.setDevicePixelRatio(ratio);
}

} // namespace

QRect toDevicePixels(const QRect &logical, qreal ratio)
{
    if (ratio == 1.0 || logical.isEmpty())
        return logical;
    // Edges are mapped, not widths, so rectangles that touch still touch afterwards. At ratio
    // 1.25, a left of 4 and a width of 4 give edges 5 and 10, thus a width of 5, and a neighbour
    // starting at 8 starts at 10.
    const int left = toDevicePixels(logical.left(), ratio);
    const int top = toDevicePixels(logical.top(), ratio);
    return {left, top, toDevicePixels(logical.left() + logical.width(), ratio) - left,
            toDevicePixels(logical.top() + logical.height(), ratio) - top};
}

QRegion toDevicePixels(const QRegion &logical, qreal ratio)
{
    if (ratio == 1.0)
        return logical;
    if (ratio < 1.0) {
        // Neighbouring rows may fall on one device row: the rectangles are merged one by one.
        QRegion device;
        for (const QRect &r : logical)
            device += toDevicePixels(r, ratio);
        return device;
    }
    // Each rectangle keeps its place in the bands, so the result is banded as the source is.
    std::vector<QRect> rects;
    rects.reserve(static_cast<std::size_t>(logical.rectCount()));
    for (const QRect &r : logical)
        rects.push_back(toDevicePixels(r, ratio));
    QRegion device;
    device.setRects(rects.data(), static_cast<int>(rects.size()));
    return device;
}

void ScreenFrame::setRatio(qreal ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    m_composedKey = 0;
}

QSize ScreenFrame::size() const
{
    return {toDevicePixels(static_cast<int>(m_frame.width()), m_ratio),
            toDevicePixels(static_cast<int>(m_frame.height()), m_ratio)};
}

void ScreenFrame::setCutout(Cutout cutout)
{
    if (cutout == m_cutout)
        return;
    m_cutout = cutout;
    m_composedKey = 0;
}

void ScreenFrame::hold(const frame::Frame &frame)
{
    if (frame.cacheKey() == m_frame.cacheKey())
        return;
    m_frame = frame;
}

void ScreenFrame::setOutline(const QRegion &outline)
{
    m_outline = outline;
    m_composedKey = 0;
}

void ScreenFrame::clear()
{
    // The outline, ratio and cutout outlive this and apply to the next frame held.
    m_frame = frame::Frame();
    m_composed = QImage();
    m_scaled = QImage();
    m_composedKey = 0;
}

const QImage &ScreenFrame::composed()
{
    return composed(QRect(QPoint(0, 0), size()));
}

const QImage &ScreenFrame::composed(const QRect &deviceArea)
{
    const QImage &result = m_ratio == 1.0 ? m_composed : m_scaled;
    if (m_frame.isNull())
        return result;
    if (m_frame.cacheKey() != m_composedKey) {
        m_composedKey = m_frame.cacheKey();
        // The buffer may still hold the last frame's pixels, so nothing in it counts as composed
        // yet. At ratio 1, only the area a caller asked for is sure to show the new frame.
        m_composedArea = QRegion();
        const QImage::Format format = m_cutout == Cutout::Transparent
                                          ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32;
        // The buffer of the last frame is reused when nothing else holds it.
        const QSize frameSize(static_cast<int>(m_frame.width()),
                              static_cast<int>(m_frame.height()));
        if (m_composed.size() != frameSize || m_composed.format() != format)
            m_composed = QImage(frameSize, format);
    }
    // A scaled frame is composed whole, as its enlargement reads every logical pixel.
    const QRect whole(0, 0, static_cast<int>(m_frame.width()), static_cast<int>(m_frame.height()));
    const QRect needed = m_ratio == 1.0 ? deviceArea & whole : whole;
    const QRegion missing = QRegion(needed).subtracted(m_composedArea);
    if (missing.isEmpty())
        return result;
    // One rectangle around all that is missing, which may redo some finished pixels. If columns 0
    // to 49 are done and 40 to 69 are asked for over the same rows, 50 to 69 are composed.
    const QRect area = missing.boundingRect();
    composeArea(area);
    m_composedArea += area;
    if (m_ratio != 1.0)
        scaleInto(m_composed, m_ratio, m_scaled);
    return result;
}

void ScreenFrame::composeArea(const QRect &area)
{
    const auto left = static_cast<std::size_t>(area.left());
    const auto right = left + static_cast<std::size_t>(area.width());
    // With no outline the whole area shows, and the fill below is skipped. Otherwise the fill must
    // come first, as the blended spans are written over it.
    const QRegion shown = m_outline ? m_outline->intersected(area) : QRegion(area);
    if (shown != QRegion(area)) {
        const std::uint32_t cut = m_cutout == Cutout::Transparent ? 0u : m_blend.background();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto *out = reinterpret_cast<std::uint32_t *>(m_composed.scanLine(y));
            std::fill(out + left, out + right, cut);
        }
    }
    for (const QRect &span : shown) {
        const auto from = static_cast<std::size_t>(span.left());
        const auto to = from + static_cast<std::size_t>(span.width());
        for (int y = span.top(); y <= span.bottom(); ++y)
            m_blend.composeRow(m_frame, static_cast<std::uint32_t>(y), from, to,
                               reinterpret_cast<std::uint32_t *>(m_composed.scanLine(y)));
    }
}

} // namespace platform
