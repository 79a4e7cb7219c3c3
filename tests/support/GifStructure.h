#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Where the image records of a well-formed GIF file lie, found by a plain block walk that shares
// nothing with the decoder under test.
struct GifImageExtent {
    std::size_t separator = 0; // offset of the ',' byte
    std::size_t headerEnd = 0; // just past the LZW code size byte
    std::size_t dataEnd = 0;   // just past the zero-length block that ends the pixel data
};

std::vector<GifImageExtent> gifImageExtents(std::span<const std::uint8_t> file);
