#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace frame {

// How a frame's pixels are stored. ARGB values are native 32-bit words, alpha in the top byte.
enum class PixelFormat : std::uint8_t {
    Argb32Premultiplied, // each colour already multiplied by its alpha
    Argb32,              // straight colours
    Indexed8,            // one byte a pixel, an index into the frame's ARGB colour table
};

// A picture's pixels: a size, a row stride and one of the formats above, over a buffer that
// copies share until one of them writes. Every writer gets pixels of its own first, so a frame
// handed to another thread never changes under it, and its cache key names its pixels: two
// frames with the same key hold the same pixels.
class Frame {
public:
    Frame() = default; // null: no pixels
    Frame(const Frame &other);
    Frame(Frame &&other) noexcept;
    Frame &operator=(const Frame &other);
    Frame &operator=(Frame &&other) noexcept;
    ~Frame();

    // A frame of `width` x `height` pixels whose values are not set yet; null when either is 0,
    // the rows would overflow, or the memory cannot be had. An Indexed8 frame starts with an
    // empty colour table.
    static Frame allocate(std::uint32_t width, std::uint32_t height, PixelFormat format);

    bool isNull() const { return m_data == nullptr; }
    std::uint32_t width() const;
    std::uint32_t height() const;
    PixelFormat format() const;
    std::size_t stride() const; // bytes from one row to the next
    std::size_t sizeInBytes() const;

    const std::uint8_t *constBits() const;
    const std::uint8_t *constRow(std::uint32_t y) const { return constBits() + y * stride(); }
    // The pixels to write: copied first while another frame shares them, so that none of its
    // holders sees them change. Null for a null frame or when the copy finds no memory. The
    // frame's key changes.
    std::uint8_t *bits();

    // An Indexed8 frame's colours; an index past the table reads as 0, transparent.
    std::span<const std::uint32_t> colourTable() const;
    void setColourTable(std::vector<std::uint32_t> colours);

    // Names the pixels; 0 for a null frame.
    std::uint64_t cacheKey() const;

    // Every pixel set to `value` (a colour index for Indexed8).
    void fill(std::uint32_t value);
    // A frame of its own holding the part of this one inside the rectangle, which must lie
    // within it; null when memory is short.
    Frame copy(std::uint32_t left, std::uint32_t top, std::uint32_t width,
               std::uint32_t height) const;
    // The stored ARGB value of pixel (x, y), through the colour table for Indexed8; (x, y) must
    // lie within the frame.
    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const;

private:
    struct Data;
    explicit Frame(Data *data)
        : m_data(data)
    {}
    void release();

    Data *m_data = nullptr;
};

} // namespace frame
