#pragma once

#include "frame/Frame.h"

#include <cstdint>
#include <vector>

// A frame's pixels as stored ARGB values, read through its colour table when it has one, so
// frames of different formats that show alike compare equal.
struct FramePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> values; // row by row

    explicit FramePixels(const frame::Frame &frame)
        : width(frame.width())
        , height(frame.height())
    {
        values.reserve(std::size_t{width} * height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                values.push_back(frame.pixel(x, y));
    }

    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const { return values[y * width + x]; }
    friend bool operator==(const FramePixels &, const FramePixels &) = default;
};
