#pragma once

#include "frame/Frame.h"
#include "platform/FrameBlend.h"
#include "platform/Region.h"

#include <cstdint>
#include <vector>

namespace platform {

// A frame as the pet window shows it: composed over the window's background into opaque 32-bit
// pixels, top row first, blue in the low byte, as a top-down DIB takes them, and on a scaled
// screen enlarged to the window's device pixels, each of the frame's pixels a block of them.
// Only the part asked for is composed, the part of the window on the monitors, so a picture far
// larger than the screen costs the screen's pixels, not its own; a paint of what is composed
// already is a plain copy. The window's region hides what the picture cuts out.
class OpaqueFrame {
public:
    explicit OpaqueFrame(std::uint32_t backgroundRgb)
        : m_blend(backgroundRgb)
    {}

    // Takes `frame` (any format; transparent and partly transparent pixels are blended over the
    // background as every backend blends them) and composes it when it is first needed.
    void hold(const frame::Frame &frame) { m_frame = frame; }
    // The device pixels to each of the frame's pixels.
    void setRatio(double ratio);
    // Lets go of the frame and of its composed pixels.
    void clear();
    bool isEmpty() const { return m_frame.isNull(); }
    // The whole frame's size in device pixels.
    std::uint32_t width() const;
    std::uint32_t height() const;

    // Composed pixels of the held frame: `area`, in the frame's device pixels, row by row.
    struct Part {
        const std::uint32_t *pixels = nullptr;
        Rect area;
        bool isEmpty() const { return pixels == nullptr; }
    };
    // The held frame composed for at least `wanted` (device pixels, clipped to the frame). Empty
    // when no frame is held, when `wanted` lies off it, or when the memory for it cannot be had;
    // the window then shows its background there.
    Part composed(const Rect &wanted);
    // The colour that fills what no frame covers, as the window's pixel.
    std::uint32_t backgroundPixel() const { return m_blend.background(); }

private:
    void compose(const Rect &area);

    BackgroundBlend m_blend;
    frame::Frame m_frame;
    double m_ratio = 1.0;
    std::vector<std::uint32_t> m_composed;
    Rect m_composedArea;
    // What names the frame m_composed holds: a frame handed in again is not composed again.
    std::uint64_t m_composedKey = 0;
    // The last frame that could not be composed for want of memory.
    std::uint64_t m_uncomposableKey = 0;
};

} // namespace platform
