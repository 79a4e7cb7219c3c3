#pragma once

#include "platform/Region.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class FrameSet;

// The window shape of one frame: the picture's rectangle minus the pixels of the key colour.
using FrameMask = platform::Region;

// The mask of one composed frame, built from horizontal runs of non-key pixels. Colours are
// compared on all 32 bits.
FrameMask buildFrameMask(const QImage &frame, std::uint32_t keyColour);

// The masks of every frame, frame 0 first. `stopRequested` is asked between frames; when it
// says yes the build ends and gives none.
std::optional<std::vector<FrameMask>> buildFrameMasks(FrameSet &frames,
                                                      const std::function<bool()> &stopRequested);
