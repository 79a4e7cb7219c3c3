#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes GIF files for test fixtures, benchmarks and the sample mascot, with every field that
// frame composition depends on under the caller's control.
namespace gifwriter {

enum class Disposal : int { Unspecified = 0, Keep = 1, Background = 2, Previous = 3 };

struct GifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;       // width * height palette indices, row by row
    std::vector<std::uint32_t> localPalette; // 0xRRGGBB; empty: the global palette is used
    int delay = -1;                          // hundredths of a second; -1: no control extension
    int transparentIndex = -1;               // -1: none
    Disposal disposal = Disposal::Unspecified;
    bool interlaced = false;
};

struct GifFile {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> globalPalette; // 0xRRGGBB; empty: none
    int backgroundIndex = 0;
    std::vector<GifImage> images;
};

std::vector<std::uint8_t> encode(const GifFile &gif);
void write(const std::filesystem::path &file, const GifFile &gif);

// A full-canvas animation from opaque 0xRRGGBB pictures (at most 256 colours in all), one image
// per picture with its own delay, all sharing one global palette.
GifFile fromPictures(int width, int height, const std::vector<std::vector<std::uint32_t>> &pictures,
                     const std::vector<int> &delays);

} // namespace gifwriter
