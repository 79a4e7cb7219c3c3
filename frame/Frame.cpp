/*
 * Holds pixels in a shared, counted block, so copying a frame costs one counter step and the
 * pixels are duplicated only when a sharer asks to write. Writes go through bits(), which gives
 * the frame a block of its own if needed and a new cache key either way; fill() and
 * setColourTable() rely on it. The count is atomic, so frames sharing a block may live on
 * different threads, but a single Frame object has no lock of its own.
 */
#include "Frame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace frame {
namespace {

std::uint64_t nextKey()
{
    // Counting starts at 1, which leaves 0 for the null frame. Only uniqueness matters, not order
    // between threads, so relaxed ordering is enough.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::size_t bytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::Indexed8 ? 1u : 4u;
}

} // namespace

struct Frame::Data {
    // Holders of these pixels. A writer owns them alone when it reads 1 here; the acquire on that
    // read orders its writes after every other holder's last read, which the release of their
    // decrement published.
    std::atomic<int> refs{1};
    std::uint64_t key = nextKey();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    PixelFormat format = PixelFormat::Argb32Premultiplied;
    std::vector<std::uint32_t> colours;
    std::unique_ptr<std::uint8_t[]> pixels;

    static Data *make(std::uint32_t width, std::uint32_t height, PixelFormat format)
    {
        if (width == 0 || height == 0)
            return nullptr;
        // Rows start on 4-byte boundaries, as every system's bitmaps expect.
        const std::uint64_t stride = (std::uint64_t{width} * bytesPerPixel(format) + 3u) & ~3u;
        // Sizes near the 32-bit limits can push this product past 64 bits, so the division below
        // checks that it did not wrap. In the plain case, an Indexed8 frame 5 wide and 3 high has
        // a stride of 8 and takes 24 bytes.
        const std::uint64_t size = stride * height;
        if (size / height != stride ||
            size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
            return nullptr;
        std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                                   std::uint8_t[static_cast<std::size_t>(size)]);
        if (!pixels)
            return nullptr;
        // The unique_ptr still owns the buffer here, so a failed allocation frees it on return.
        auto *data = new (std::nothrow) Data;
        if (data == nullptr)
            return nullptr;
        data->width = width;
        data->height = height;
        data->stride = static_cast<std::size_t>(stride);
        data->format = format;
        data->pixels = std::move(pixels);
        return data;
    }
};

Frame::Frame(const Frame &other)
    : m_data(other.m_data)
{
    // Relaxed is enough: `other` already holds a reference, so the block cannot go away meanwhile.
    if (m_data != nullptr)
        m_data->refs.fetch_add(1, std::memory_order_relaxed);
}

Frame::Frame(Frame &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
{}

Frame &Frame::operator=(const Frame &other)
{
    if (other.m_data != m_data) {
        // After the swap the old block leaves with `copied`, whose destructor drops the reference.
        Frame copied(other);
        std::swap(m_data, copied.m_data);
    }
    return *this;
}

Frame &Frame::operator=(Frame &&other) noexcept
{
    // Two different frames may share one block here; release() then drops one reference, and the
    // other moves over with the pointer.
    if (&other != this) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

Frame::~Frame()
{
    release();
}

void Frame::release()
{
    // fetch_sub returns the count before the step, so 1 means this was the last holder.
    if (m_data != nullptr && m_data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_data;
    m_data = nullptr;
}

Frame Frame::allocate(std::uint32_t width, std::uint32_t height, PixelFormat format)
{
    return Frame(Data::make(width, height, format));
}

std::uint32_t Frame::width() const
{
    return m_data != nullptr ? m_data->width : 0;
}

std::uint32_t Frame::height() const
{
    return m_data != nullptr ? m_data->height : 0;
}

PixelFormat Frame::format() const
{
    return m_data != nullptr ? m_data->format : PixelFormat::Argb32Premultiplied;
}

std::size_t Frame::stride() const
{
    return m_data != nullptr ? m_data->stride : 0;
}

std::size_t Frame::sizeInBytes() const
{
    return m_data != nullptr ? m_data->stride * m_data->height : 0;
}

const std::uint8_t *Frame::constBits() const
{
    return m_data != nullptr ? m_data->pixels.get() : nullptr;
}

std::uint8_t *Frame::bits()
{
    if (m_data == nullptr)
        return nullptr;
    if (m_data->refs.load(std::memory_order_acquire) != 1) {
        // The new block starts with one reference and a fresh key, so only the unshared branch has
        // to renew the key itself. The old block is released after its pixels are copied, and a
        // failed allocation leaves the frame as it was.
        Data *own = Data::make(m_data->width, m_data->height, m_data->format);
        if (own == nullptr)
            return nullptr;
        std::memcpy(own->pixels.get(), m_data->pixels.get(), sizeInBytes());
        own->colours = m_data->colours;
        release();
        m_data = own;
    } else {
        m_data->key = nextKey();
    }
    // The pointer is good for writing only until this frame is copied: later writes through it
    // would show in the copy too, so bits() must be called again.
    return m_data->pixels.get();
}

std::span<const std::uint32_t> Frame::colourTable() const
{
    if (m_data == nullptr)
        return {};
    return m_data->colours;
}

void Frame::setColourTable(std::vector<std::uint32_t> colours)
{
    // A null frame, or one whose pixels cannot be copied, drops the table.
    if (bits() != nullptr)
        m_data->colours = std::move(colours);
}

std::uint64_t Frame::cacheKey() const
{
    return m_data != nullptr ? m_data->key : 0;
}

void Frame::fill(std::uint32_t value)
{
    std::uint8_t *pixels = bits();
    if (pixels == nullptr)
        return;
    if (format() == PixelFormat::Indexed8) {
        // Row padding is set along with the pixels.
        std::memset(pixels, static_cast<int>(value & 0xFFu), sizeInBytes());
        return;
    }
    for (std::uint32_t y = 0; y < height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(pixels + y * stride());
        std::fill(row, row + width(), value);
    }
}

Frame Frame::copy(std::uint32_t left, std::uint32_t top, std::uint32_t width,
                  std::uint32_t height) const
{
    Frame part = isNull() ? Frame() : allocate(width, height, format());
    if (part.isNull())
        return part;
    const std::size_t pixelBytes = bytesPerPixel(format());
    std::uint8_t *out = part.bits();
    // Strides can differ, so rows are copied one at a time: a part 3 wide from an Indexed8 frame
    // 10 wide advances 4 bytes in the output and 12 in the source.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(out + y * part.stride(), constRow(top + y) + left * pixelBytes,
                    width * pixelBytes);
    part.m_data->colours = m_data->colours;
    return part;
}

std::uint32_t Frame::pixel(std::uint32_t x, std::uint32_t y) const
{
    if (format() == PixelFormat::Indexed8) {
        const std::uint8_t index = constRow(y)[x];
        return index < m_data->colours.size() ? m_data->colours[index] : 0u;
    }
    return reinterpret_cast<const std::uint32_t *>(constRow(y))[x];
}

} // namespace frame
