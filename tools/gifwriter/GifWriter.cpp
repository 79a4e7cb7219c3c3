/*
 * Builds a GIF in memory through giflib and saves it to disk. fromPictures turns plain pictures
 * into a GifFile with one shared palette, encode feeds a GifFile to giflib, whose output callback
 * gathers the bytes in a vector, and write stores that vector. Callers that need local palettes,
 * disposal or interlacing can fill a GifFile themselves. Failures reported by giflib become
 * exceptions.
 */
#include "GifWriter.h"

#include <algorithm>
#include <fstream>
#include <gif_lib.h>
#include <map>
#include <stdexcept>
#include <string>

namespace gifwriter {
namespace {

// giflib's output callback. UserData is the vector encode passed to EGifOpen, so that vector must
// outlive the encoder. Returning the full length tells giflib that every byte was written.
int appendBytes(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// giflib wants a power-of-two palette; unused entries stay black.
ColorMapObject *makeColorMap(const std::vector<std::uint32_t> &colours)
{
    // The smallest size is 2. Five colours, for example, get a map of 8 with three unused entries.
    int size = 2;
    while (size < static_cast<int>(colours.size()))
        size *= 2;
    ColorMapObject *map = GifMakeMapObject(size, nullptr);
    if (map == nullptr)
        throw std::runtime_error("GifMakeMapObject failed");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        map->Colors[i].Red = static_cast<GifByteType>(colours[i] >> 16);
        map->Colors[i].Green = static_cast<GifByteType>(colours[i] >> 8);
        map->Colors[i].Blue = static_cast<GifByteType>(colours[i]);
    }
    return map;
}

void check(int result, const char *what)
{
    if (result != GIF_OK)
        throw std::runtime_error(std::string("giflib: ") + what);
}

// Lists the rows in the order they are stored. An interlaced image goes in four passes: for height
// 10 they are 0 8, then 4, then 2 6, then 1 3 5 7 9.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    return rows;
}

void putImage(GifFileType *gif, const GifImage &image)
{
    // The control extension is left out when all three fields have their defaults, so a file with
    // no control block can be made.
    if (image.delay >= 0 || image.transparentIndex >= 0 ||
        image.disposal != Disposal::Unspecified) {
        GraphicsControlBlock control{};
        control.DisposalMode = static_cast<int>(image.disposal);
        // A delay of -1 with another field set still needs a number in the block, and becomes 0.
        control.DelayTime = std::max(image.delay, 0);
        control.TransparentColor = image.transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // A control block applies to the image that follows it, so it has to be written before the
        // image descriptor.
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), "extension");
    }
    ColorMapObject *local = image.localPalette.empty() ? nullptr : makeColorMap(image.localPalette);
    // giflib drops its copy of the previous image's local palette without freeing it when the
    // next image has none.
    if (local == nullptr && gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const int result = EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                                        image.interlaced, local);
    // giflib has made its own copy, so ours is freed here, before check can throw and leak it.
    // Freeing null does nothing.
    GifFreeMapObject(local);
    check(result, "image descriptor");
    // EGifPutLine takes a pointer to non-const pixels, so each row is copied out of the const
    // image first.
    std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(image.width, 1)));
    for (const int y : rowOrder(image.height, image.interlaced)) {
        // The row number picks the source row while the loop sets the order of storage, so the
        // caller's indices stay in top-to-bottom order even for interlaced images.
        const auto start = image.indices.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
        std::copy(start, start + image.width, line.begin());
        check(EGifPutLine(gif, line.data(), image.width), "line");
    }
}

} // namespace

std::vector<std::uint8_t> encode(const GifFile &gif)
{
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType *encoder = EGifOpen(&bytes, appendBytes, &error);
    if (encoder == nullptr)
        throw std::runtime_error("EGifOpen failed");
    // Selects GIF89a, the version that has control extensions. The header goes out with the screen
    // descriptor, so this call must come before it.
    EGifSetGifVersion(encoder, true);
    try {
        ColorMapObject *global =
            gif.globalPalette.empty() ? nullptr : makeColorMap(gif.globalPalette);
        const int result =
            EGifPutScreenDesc(encoder, gif.width, gif.height, 8, gif.backgroundIndex, global);
        GifFreeMapObject(global);
        check(result, "screen descriptor");
        for (const GifImage &image : gif.images)
            putImage(encoder, image);
    } catch (...) {
        // Closing releases the encoder. Its result is ignored so that the first failure is the one
        // the caller sees.
        EGifCloseFile(encoder, &error);
        throw;
    }
    // Closing also writes the trailer byte, so the vector holds a whole GIF only after this
    // succeeds.
    check(EGifCloseFile(encoder, &error), "close");
    return bytes;
}

void write(const std::filesystem::path &file, const GifFile &gif)
{
    // Encoding comes before the file is opened, so a GIF that cannot be encoded leaves an existing
    // file untouched.
    const auto bytes = encode(gif);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

GifFile fromPictures(int width, int height, const std::vector<std::vector<std::uint32_t>> &pictures,
                     const std::vector<int> &delays)
{
    GifFile gif{width, height, {}, 0, {}};
    // Kept across all pictures, so a colour has the same index in each of them.
    std::map<std::uint32_t, std::uint8_t> indexOf;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        GifImage image;
        image.width = width;
        image.height = height;
        // A picture with no entry in delays gets -1, and so no control extension.
        image.delay = p < delays.size() ? delays[p] : -1;
        image.indices.reserve(pictures[p].size());
        for (const std::uint32_t rgb : pictures[p]) {
            const std::uint32_t colour = rgb & 0xFFFFFFu;
            // The size is read before the insertion, so the first colour gets index 0 and the
            // second 1. A known colour keeps its index.
            auto [it, added] =
                indexOf.try_emplace(colour, static_cast<std::uint8_t>(indexOf.size()));
            if (added) {
                // The 257th colour's index would wrap to 0 in a byte, so it is refused before any
                // pixel uses it.
                if (indexOf.size() > 256)
                    throw std::runtime_error("more than 256 colours");
                gif.globalPalette.push_back(colour);
            }
            image.indices.push_back(it->second);
        }
        gif.images.push_back(std::move(image));
    }
    return gif;
}

} // namespace gifwriter
