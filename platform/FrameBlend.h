#pragma once

#include "frame/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// A straight ARGB colour with its colours multiplied by its alpha, rounded as the toolkit's own
// conversion rounds.
std::uint32_t premultiply(std::uint32_t straight);

// How every backend shows a frame's pixels over the pet window's background colour: source-over
// of premultiplied colours, rounded as Qt's blending rounds, so the pet's soft edges look the
// same on every system. The result is opaque.
class BackgroundBlend {
public:
    explicit BackgroundBlend(std::uint32_t backgroundRgb)
        : m_background(0xFF000000u | backgroundRgb)
    {}

    // The background as an opaque pixel.
    std::uint32_t background() const { return m_background; }
    // A premultiplied pixel over the background.
    std::uint32_t over(std::uint32_t premultiplied) const;
    // Columns [from, to) of row `y` of `frame`, in any of its formats, over the background into
    // the same columns of `out`. A palette frame is blended through its few colours, each once
    // for each frame; an index past its table leaves the background.
    void composeRow(const frame::Frame &frame, std::uint32_t y, std::size_t from, std::size_t to,
                    std::uint32_t *out);

private:
    std::uint32_t m_background;
    std::array<std::uint32_t, 256> m_palette{};
    std::uint64_t m_paletteKey = 0;
};

} // namespace platform
