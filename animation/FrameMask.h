#pragma once

#include "frame/Frame.h"
#include "platform/Region.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace animation {

class FrameSet;

// The window shape of one frame: the picture's rectangle minus the pixels of the key colour.
using FrameMask = platform::Region;

// A shape of more rectangles than this is not kept: its frame shows its full rectangle instead,
// as when a region cannot be created. A noise picture can need one rectangle per pixel, and a
// million rectangles already take 16 MB in the window's region and half the largest shape
// request an X server accepts.
inline constexpr std::size_t kMaxMaskRects = std::size_t{1} << 20;
// The same for all masks of one picture together, so many noisy frames cannot add up.
inline constexpr std::size_t kMaxPictureMaskRects = std::size_t{4} << 20;

// The mask of one composed frame, built from horizontal runs of non-key pixels. Colours are
// compared on all 32 bits. Past `maxRects` rectangles the mask is the frame's full rectangle.
FrameMask buildFrameMask(const frame::Frame &frame, std::uint32_t keyColour,
                         std::size_t maxRects = kMaxMaskRects);

// The masks of every frame, frame 0 first. `stopRequested` is asked between frames and between
// rows; when it says yes the build ends and gives none.
std::optional<std::vector<FrameMask>> buildFrameMasks(FrameSet &frames,
                                                      const std::function<bool()> &stopRequested);

} // namespace animation
