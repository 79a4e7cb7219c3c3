#pragma once

#include "frame/Frame.h"
#include "platform/DevicePixels.h"
#include "platform/FrameBlend.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// What the pixels cut out of a frame become: the window's background, which the window's outline
// hides on the X server, or transparent, for compositors that show a window's whole buffer
// whatever its outline.
enum class Cutout { Background, Transparent };

// The device pixels of a window that has `ratio` of them to each of its logical pixels, by the
// rule every backend maps them by (platform/DevicePixels.h), in the toolkit's types.
QRect toDevicePixels(const QRect &logical, qreal ratio);
QRegion toDevicePixels(const QRegion &logical, qreal ratio);

// A frame as the window shows it: composed once over the window's background into opaque
// pixels, so that every paint after that is a plain copy of rows. On a scaled screen it is
// enlarged to the window's device pixels, each logical pixel a block of them.
class ScreenFrame {
public:
    explicit ScreenFrame(std::uint32_t backgroundRgb, Cutout cutout = Cutout::Background)
        : m_blend(backgroundRgb)
        , m_cutout(cutout)
    {}

    void setCutout(Cutout cutout);
    Cutout cutout() const { return m_cutout; }
    // The device pixels to a logical pixel of the window, 1 unless the screen is scaled.
    void setRatio(qreal ratio);
    qreal ratio() const { return m_ratio; }
    // Takes `frame` (any format; transparent and partly transparent pixels are blended over the
    // background as a painter's source-over would) and composes it when it is first needed. A
    // frame with the key of the one already composed is not composed again.
    void hold(const frame::Frame &frame);
    // The pixels of the frames that show, in logical pixels: the window's outline. The others are
    // cut out. Until it is given, every pixel shows.
    void setOutline(const QRegion &outline);
    void clear();
    bool isEmpty() const { return m_frame.isNull(); }

    // The composed frame in device pixels, with the ratio as its own: Format_RGB32, or
    // Format_ARGB32_Premultiplied with the cut-out pixels transparent.
    const QImage &composed();
    // The same where only `deviceArea` need be composed: a frame far larger than the screen is
    // composed for the part that shows, and the rest when it is asked for.
    const QImage &composed(const QRect &deviceArea);
    // What names the held frame's pixels: frames with equal keys compose alike. 0 when none.
    std::uint64_t key() const { return m_frame.cacheKey(); }
    // The frame's size in device pixels.
    QSize size() const;
    // The colour that fills what no frame covers, as the window's pixel.
    std::uint32_t backgroundPixel() const { return m_blend.background(); }

private:
    void composeArea(const QRect &area);

    BackgroundBlend m_blend;
    Cutout m_cutout;
    qreal m_ratio = 1.0;
    frame::Frame m_frame;
    std::optional<QRegion> m_outline;
    QImage m_composed;
    // The composed frame in device pixels, on a scaled screen.
    QImage m_scaled;
    std::uint64_t m_composedKey = 0;
    // What of the frame named by m_composedKey is composed.
    QRegion m_composedArea;
};

} // namespace platform
