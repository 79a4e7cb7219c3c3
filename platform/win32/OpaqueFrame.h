#pragma once

#include "image/Frame.h"
#include "platform/FrameBlend.h"

#include <cstdint>
#include <vector>

namespace platform {

// A frame as the pet window shows it: composed once over the window's background into opaque
// 32-bit pixels, top row first, blue in the low byte, as a top-down DIB takes them, and on a
// scaled screen enlarged to the window's device pixels, each of the frame's pixels a block of
// them. Every paint after that is a plain copy; the window's region hides what the picture cuts
// out.
class OpaqueFrame {
public:
    explicit OpaqueFrame(std::uint32_t backgroundRgb)
        : m_blend(backgroundRgb)
    {}

    // Takes `frame` (any format; transparent and partly transparent pixels are blended over the
    // background as every backend blends them) and composes it when it is first needed.
    void hold(const image::Frame &frame) { m_frame = frame; }
    // The device pixels to each of the frame's pixels.
    void setRatio(double ratio);
    // Lets go of the frame and of its composed pixels.
    void clear();
    bool isEmpty() const { return m_frame.isNull(); }
    // The composed frame's size in device pixels.
    std::uint32_t width() const;
    std::uint32_t height() const;

    // The held frame composed, width() * height() pixels; empty when no frame is held.
    const std::vector<std::uint32_t> &pixels();
    // The colour that fills what no frame covers, as the window's pixel.
    std::uint32_t backgroundPixel() const { return m_blend.background(); }

private:
    void compose();
    void enlarge();

    BackgroundBlend m_blend;
    image::Frame m_frame;
    double m_ratio = 1.0;
    std::vector<std::uint32_t> m_composed;
    // The composed frame in device pixels, on a scaled screen.
    std::vector<std::uint32_t> m_enlarged;
    // What names the frame m_composed holds: a frame handed in again is not composed again.
    std::uint64_t m_composedKey = 0;
};

} // namespace platform
