/*
 * Builds the GIF files the tests play: each frame's pixels are computed in memory, then the list
 * goes to gifwriter together with the delays. The solid and the scattered painter share frameRgb
 * for a frame's colour, and both force pixel (0, 0) to the key colour. The catalogue calls both,
 * adds one file of plain text behind a GIF signature, and returns the names in a fixed order.
 */
#include "AnimationFixtures.h"

#include "gifwriter/GifWriter.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace fixtures {

std::uint32_t frameRgb(int frame)
{
    static constexpr std::uint32_t kColours[] = {0xFF0000, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                                 0x00FFFF, 0x808080, 0xFFFFFF, 0x800000};
    // The eight colours repeat, so frame 8 is red again like frame 0, but neighbouring frames
    // always differ and none has the key colour.
    return kColours[static_cast<std::size_t>(frame) % std::size(kColours)];
}

void writeColourFrames(const std::filesystem::path &file, int width, int height,
                       const std::vector<int> &delays,
                       const std::vector<std::vector<Pixel>> &keyPixels)
{
    // Pixel (0, 0) is taken by the key colour, so only a second column leaves (1, 0) to show the
    // frame's own.
    if (width < 2 || height < 1)
        throw std::invalid_argument("a colour-frame picture needs at least 2 x 1 pixels");
    std::vector<std::vector<std::uint32_t>> pictures;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(width * height),
                                           frameRgb(static_cast<int>(i)));
        picture[0] = kKeyRgb;
        // The list may be shorter than the delays; later frames then keep only the corner.
        // Coordinates must lie inside the picture, as the index is not checked: (6, 5) at width 24
        // gives 5 * 24 + 6 = 126.
        if (i < keyPixels.size())
            for (const Pixel pixel : keyPixels[i])
                picture[static_cast<std::size_t>(pixel.y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(pixel.x)] = kKeyRgb;
        pictures.push_back(std::move(picture));
    }
    gifwriter::write(file, gifwriter::fromPictures(width, height, pictures, delays));
}

void writeScatteredFrames(const std::filesystem::path &file, int width, int height, int frames,
                          int delay)
{
    // The fixed seed repeats the same pixels on every run, whatever seed the stress test itself
    // uses.
    std::mt19937 random(12345);
    std::bernoulli_distribution isKey(0.3);
    std::vector<std::vector<std::uint32_t>> pictures;
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(width * height));
        for (std::uint32_t &pixel : picture)
            pixel = isKey(random) ? kKeyRgb : frameRgb(i);
        picture[0] = kKeyRgb;
        pictures.push_back(std::move(picture));
    }
    gifwriter::write(
        file, gifwriter::fromPictures(width, height, pictures,
                                      std::vector<int>(static_cast<std::size_t>(frames), delay)));
}

std::u16string nameOf(const std::filesystem::path &file)
{
    return file.u16string();
}

std::array<std::u16string, 6> writeStressCatalogue(const std::filesystem::path &folder,
                                                   int scatteredSide)
{
    writeColourFrames(folder / "a.gif", 24, 16, {1, 2, 1}, {{{3, 3}}, {{5, 5}, {6, 5}}, {}});
    writeColourFrames(folder / "b.gif", 8, 8, {2});
    writeScatteredFrames(folder / "c.gif", scatteredSide, scatteredSide, 6, 1);
    std::ofstream(folder / "d.gif", std::ios::binary) << "GIF89a but nothing after it";
    writeColourFrames(folder / "e.gif", 8, 8, {6000, 6000});
    writeColourFrames(folder / "f.gif", 320, 240, {1, 1, 2, 1},
                      {{{1, 1}}, {{2, 1}}, {{3, 1}}, {{4, 1}}});
    std::array<std::u16string, 6> names;
    const std::array files = {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif", "f.gif"};
    for (std::size_t i = 0; i < files.size(); ++i)
        names[i] = nameOf(folder / files[i]);
    return names;
}

} // namespace fixtures
