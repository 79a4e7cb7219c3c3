#include "FrameMask.h"

#include "FrameSet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace animation {

namespace {

struct Run {
    int left;
    int right;
    friend bool operator==(const Run &, const Run &) = default;
};

using StopCheck = std::function<bool()>;

// Limits of one mask build: the stop asked between rows and the rectangles it may take.
struct BuildLimits {
    const StopCheck &stopRequested;
    std::size_t maxRects;
};

// Collects the runs of non-key pixels row by row. Rows with the same runs as the row above extend
// that band downwards instead of adding rectangles, which keeps window shapes small. None when a
// stop was asked. `Pixel` is the stored type of one pixel: a 32-bit value or a colour index.
template<typename Pixel, typename IsKey>
std::optional<FrameMask> maskFromRuns(const frame::Frame &frame, int width, int height,
                                      const BuildLimits &limits, IsKey isKey)
{
    std::vector<platform::Rect> rects;
    std::vector<Run> band;
    std::vector<Run> row;
    std::size_t bandStart = 0;
    int bandBottom = -1;
    for (int y = 0; y < height; ++y) {
        if (limits.stopRequested && limits.stopRequested())
            return std::nullopt;
        const auto *pixels =
            reinterpret_cast<const Pixel *>(frame.constRow(static_cast<std::uint32_t>(y)));
        row.clear();
        int x = 0;
        while (x < width) {
            while (x < width && isKey(pixels[x]))
                ++x;
            const int left = x;
            while (x < width && !isKey(pixels[x]))
                ++x;
            if (x > left)
                row.push_back({left, x});
        }
        if (row.empty())
            continue;
        if (bandBottom == y && row == band) {
            for (std::size_t i = bandStart; i < rects.size(); ++i)
                rects[i].bottom = y + 1;
        } else {
            bandStart = rects.size();
            if (rects.size() + row.size() > limits.maxRects)
                return platform::Region::rectangle(0, 0, width, height);
            for (const Run &run : row)
                rects.push_back({run.left, y, run.right, y + 1});
            std::swap(band, row);
        }
        bandBottom = y + 1;
    }
    return platform::Region::fromRects(rects);
}

// A premultiplied value as a straight colour, as the key colour is given.
std::uint32_t unpremultiplied(std::uint32_t pixel)
{
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 0 || alpha == 0xFF)
        return alpha == 0 ? 0u : pixel;
    const auto channel = [&](int shift) {
        const std::uint32_t value = (((pixel >> shift) & 0xFFu) * 255u + alpha / 2) / alpha;
        return std::min(value, 255u) << shift;
    };
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

std::optional<FrameMask> buildMask(const frame::Frame &frame, int width, int height,
                                   std::uint32_t keyColour, const BuildLimits &limits)
{
    width = std::min(width, static_cast<int>(std::min<std::uint32_t>(frame.width(), INT32_MAX)));
    height = std::min(height, static_cast<int>(std::min<std::uint32_t>(frame.height(), INT32_MAX)));
    if (width <= 0 || height <= 0)
        return FrameMask{};
    switch (frame.format()) {
    case frame::PixelFormat::Indexed8: {
        // Which of the 256 indices are the key, so that each pixel costs one lookup.
        std::array<bool, 256> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = (i < frame.colourTable().size() ? frame.colourTable()[i] : 0u) == keyColour;
        return maskFromRuns<std::uint8_t>(frame, width, height, limits,
                                          [&keys](std::uint8_t index) { return keys[index]; });
    }
    case frame::PixelFormat::Argb32Premultiplied:
        if (keyColour >> 24 != 0 && keyColour >> 24 != 0xFF) {
            return maskFromRuns<std::uint32_t>(frame, width, height, limits,
                                               [keyColour](std::uint32_t pixel) {
                                                   return (pixel >> 24) == (keyColour >> 24) &&
                                                          unpremultiplied(pixel) == keyColour;
                                               });
        }
        break;
    case frame::PixelFormat::Argb32:
        break;
    }
    // Stored values equal the straight colour here: opaque pixels are the same both ways and every
    // transparent pixel is 0.
    return maskFromRuns<std::uint32_t>(
        frame, width, height, limits,
        [keyColour](std::uint32_t pixel) { return pixel == keyColour; });
}

} // namespace

FrameMask buildFrameMask(const frame::Frame &frame, std::uint32_t keyColour, std::size_t maxRects)
{
    const StopCheck never;
    return *buildMask(frame, INT32_MAX, INT32_MAX, keyColour, {never, maxRects});
}

std::optional<std::vector<FrameMask>> buildFrameMasks(FrameSet &frames,
                                                      const std::function<bool()> &stopRequested)
{
    const int width = static_cast<int>(std::min<std::uint32_t>(frames.width(), INT32_MAX));
    const int height = static_cast<int>(std::min<std::uint32_t>(frames.height(), INT32_MAX));
    std::vector<FrameMask> masks;
    masks.reserve(frames.frameCount());
    std::size_t rectsLeft = kMaxPictureMaskRects;
    for (std::uint32_t i = 0; i < frames.frameCount(); ++i) {
        if (stopRequested && stopRequested())
            return std::nullopt;
        if (width == 0 || height == 0) {
            masks.emplace_back();
            continue;
        }
        // A frame that cannot be selected leaves the previous one active; its shape is used.
        frames.image().selectActiveFrame(i);
        std::optional<FrameMask> mask =
            buildMask(frames.image().activeFrame(), width, height, frames.keyColour(),
                      {stopRequested, std::min(kMaxMaskRects, rectsLeft)});
        if (!mask)
            return std::nullopt;
        rectsLeft -= std::min(rectsLeft, static_cast<std::size_t>(mask->rectCount()));
        masks.push_back(std::move(*mask));
    }
    return masks;
}

} // namespace animation
