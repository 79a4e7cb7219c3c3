#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// GIF pictures for the worker's tests, stress test and benchmarks.
namespace fixtures {

inline constexpr std::uint32_t kKeyRgb = 0x00FF00;

struct Pixel {
    int x = 0;
    int y = 0;
};

// A picture of `width` x `height` (at least 2 x 1) whose frame i is filled with frameRgb(i),
// except the key colour at (0, 0) and at the pixels keyPixels[i] lists, so pixel (1, 0) tells
// the frames apart. Frame i waits delays[i] hundredths of a second.
void writeColourFrames(const std::filesystem::path &file, int width, int height,
                       const std::vector<int> &delays,
                       const std::vector<std::vector<Pixel>> &keyPixels = {});
std::uint32_t frameRgb(int frame);

// A picture slow to prepare: `frames` frames of scattered key-coloured pixels, so every mask
// holds many runs.
void writeScatteredFrames(const std::filesystem::path &file, int width, int height, int frames,
                          int delay);

// The name StartAnimation takes for a file.
std::u16string nameOf(const std::filesystem::path &file);

// The pet-window stress tests' catalogue, written into `folder`, and its names in order: fast
// frames that change their outline, one frame, frames of many rectangles (scattered over a square
// of `scatteredSide` pixels), a picture that cannot be opened, long delays, large frames.
std::array<std::u16string, 6> writeStressCatalogue(const std::filesystem::path &folder,
                                                   int scatteredSide = 96);

} // namespace fixtures
