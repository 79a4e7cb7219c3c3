#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Writes PNG files with no image library, so that the tools write the same files on every
// system. The pixels are stored, not compressed: the files are for looking at, not for keeping.
namespace png {

enum class Channels : std::uint8_t {
    Grey = 1, // one byte a pixel
    Rgba = 4, // red, green, blue and straight (not premultiplied) alpha, a byte each
};

// The whole file for `width` x `height` pixels given row after row with no padding; empty when
// the size does not fit a PNG or `pixels` does not hold exactly that many.
std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, Channels channels,
                                 std::span<const std::uint8_t> pixels);

// Encodes and writes `file`; false when the pixels do not fit or the file cannot be written.
bool write(const std::filesystem::path &file, std::uint32_t width, std::uint32_t height,
           Channels channels, std::span<const std::uint8_t> pixels);

} // namespace png
