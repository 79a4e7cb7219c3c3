/*
 * Steps through a GIF record by record, from the header to the trailer, and notes three offsets
 * for each image without decoding a pixel. Flags bytes tell how much colour table to step over,
 * and length bytes lead through the sub-blocks. A file that ends before its trailer throws.
 */
#include "GifStructure.h"

#include <stdexcept>

namespace {

std::size_t colourTableBytes(std::uint8_t flags)
{
    // Flags 0x81 give 3 * (2 << 1) = 12 bytes, a table of four colours.
    return (flags & 0x80) != 0 ? 3u * (2u << (flags & 0x07)) : 0u;
}

std::size_t skipSubBlocks(std::span<const std::uint8_t> file, std::size_t at)
{
    while (at < file.size() && file[at] != 0)
        at += 1u + file[at];
    if (at >= file.size())
        throw std::runtime_error("GIF sub-blocks run past the end");
    return at + 1;
}

} // namespace

std::vector<GifImageExtent> gifImageExtents(std::span<const std::uint8_t> file)
{
    if (file.size() < 13)
        throw std::runtime_error("no GIF header");
    std::size_t at = 13 + colourTableBytes(file[10]);
    std::vector<GifImageExtent> images;
    while (at < file.size()) {
        const std::uint8_t introducer = file[at];
        if (introducer == 0x3B)
            return images;
        if (introducer == 0x21) {
            at = skipSubBlocks(file, at + 2);
        } else if (introducer == 0x2C) {
            if (at + 10 > file.size())
                throw std::runtime_error("image descriptor runs past the end");
            GifImageExtent image;
            image.separator = at;
            // With the separator at 13 and no local table this is 13 + 10 + 0 + 1 = 24.
            image.headerEnd = at + 10 + colourTableBytes(file[at + 9]) + 1;
            image.dataEnd = skipSubBlocks(file, image.headerEnd);
            images.push_back(image);
            at = image.dataEnd;
        } else {
            throw std::runtime_error("unknown GIF record");
        }
    }
    throw std::runtime_error("GIF without trailer");
}
