#include "GifImage.h"

#include <array>
#include <cstring>
#include <set>
#include <utility>

namespace image {
namespace {

std::uint32_t *pixelRow(std::uint8_t *bits, std::size_t stride, int y)
{
    return reinterpret_cast<std::uint32_t *>(bits + stride * static_cast<std::size_t>(y));
}

// Kept frames this size or smaller get a palette when they can: the scan costs about a
// millisecond a frame at this size, and a mascot's frames are smaller still.
constexpr std::size_t kPalettePixelsMax = std::size_t{512} * 512;

// The frame at one byte a pixel with a colour table, when it holds at most 256 values, each
// opaque or 0; otherwise the frame itself. Its pixels read the same either way, and a mascot's
// frames, kept for the whole time it plays, take a quarter of the memory.
frame::Frame withPalette(const frame::Frame &frame)
{
    if (std::size_t{frame.width()} * frame.height() > kPalettePixelsMax ||
        frame.format() != frame::PixelFormat::Argb32Premultiplied)
        return frame;
    frame::Frame indexed =
        frame::Frame::allocate(frame.width(), frame.height(), frame::PixelFormat::Indexed8);
    std::uint8_t *indices = indexed.bits();
    if (indices == nullptr)
        return frame;
    // Open addressing over twice the slots the colours can fill, so a probe ends soon.
    constexpr std::size_t kSlots = 512;
    std::array<std::uint32_t, kSlots> values{};
    std::array<int, kSlots> indexOf{};
    indexOf.fill(-1);
    std::vector<std::uint32_t> colours;
    colours.reserve(256);
    std::uint32_t last = 0;
    int lastIndex = -1;
    const auto width = static_cast<std::size_t>(frame.width());
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(frame.constRow(y));
        std::uint8_t *out = indices + y * indexed.stride();
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t value = in[x];
            if (value != last || lastIndex < 0) {
                if (value != 0 && (value >> 24) != 0xFFu)
                    return frame;
                std::size_t slot = (value * 2654435761u) >> 23;
                while (indexOf[slot] >= 0 && values[slot] != value)
                    slot = (slot + 1) % kSlots;
                if (indexOf[slot] < 0) {
                    if (colours.size() == 256)
                        return frame;
                    indexOf[slot] = static_cast<int>(colours.size());
                    values[slot] = value;
                    colours.push_back(value);
                }
                last = value;
                lastIndex = indexOf[slot];
            }
            out[x] = static_cast<std::uint8_t>(lastIndex);
        }
    }
    indexed.setColourTable(std::move(colours));
    return indexed;
}

} // namespace

Image::OpenResult GifImage::create(std::vector<std::uint8_t> bytes, std::size_t cacheBudget,
                                   const StopCheck &stopped)
{
    std::optional<GifDecoder> decoder = GifDecoder::scan(bytes, stopped);
    if (stopRequested(stopped))
        return {nullptr, ImageStatus::Aborted};
    if (!decoder || decoder->frames().empty() || decoder->width() <= 0 || decoder->height() <= 0)
        return {nullptr, ImageStatus::UnknownImageFormat};
    const std::uint64_t frameBytes = std::uint64_t{static_cast<std::uint32_t>(decoder->width())} *
                                     static_cast<std::uint32_t>(decoder->height()) * 4u;
    if (frameBytes > kMaxFrameBytes)
        return {nullptr, ImageStatus::OutOfMemory};

    // Moving the vector keeps its buffer, so the decoder's view of it stays valid.
    std::unique_ptr<GifImage> image(
        new GifImage(std::move(bytes), std::move(*decoder), cacheBudget));
    if (!image->selectActiveFrame(0))
        return {nullptr, image->lastStatus()};
    return {std::move(image), ImageStatus::Ok};
}

GifImage::GifImage(std::vector<std::uint8_t> bytes, GifDecoder decoder, std::size_t cacheBudget)
    : m_bytes(std::move(bytes))
    , m_decoder(std::move(decoder))
    , m_cacheBudget(cacheBudget)
    , m_frameBytes(static_cast<std::size_t>(m_decoder.width()) *
                   static_cast<std::size_t>(m_decoder.height()) * 4u)
    , m_cache(m_decoder.frames().size())
{}

std::uint32_t GifImage::width()
{
    return static_cast<std::uint32_t>(m_decoder.width());
}

std::uint32_t GifImage::height()
{
    return static_cast<std::uint32_t>(m_decoder.height());
}

std::uint32_t GifImage::frameCount()
{
    return static_cast<std::uint32_t>(m_cache.size());
}

bool GifImage::selectActiveFrame(std::uint32_t index)
{
    if (index >= m_cache.size()) {
        fail(ImageStatus::InvalidParameter);
        return false;
    }
    if (!m_cache[index].isNull()) {
        m_active = m_cache[index];
        return true;
    }
    if (m_next > index)
        rewindToRestartPoint();
    while (m_next <= index) {
        const bool atCacheEnd = m_next == m_cachedCount;
        const bool keep =
            atCacheEnd && (std::size_t{m_cachedCount} + 1) * m_frameBytes <= m_cacheBudget;
        if (atCacheEnd && !keep && !m_hasRestartPoint) {
            m_hasRestartPoint = true;
            m_restartNext = m_next;
            m_restartCanvas = m_canvas;
            m_restartSaved = m_saved;
        }
        if (const ImageStatus status = composeNext(); status != ImageStatus::Ok) {
            rewindToRestartPoint();
            fail(status);
            return false;
        }
        if (keep) {
            m_cache[m_next - 1] = withPalette(m_canvas);
            ++m_cachedCount;
        }
    }
    // The kept frame, so the frame a caller holds is the same one however it was reached.
    m_active = m_cache[index].isNull() ? m_canvas : m_cache[index];
    if (m_cachedCount == m_cache.size()) {
        // Every frame is kept; the cursor is not needed any more.
        m_canvas = frame::Frame();
        m_saved = frame::Frame();
    }
    return true;
}

void GifImage::rewindToRestartPoint()
{
    if (m_hasRestartPoint) {
        m_next = m_restartNext;
        m_canvas = m_restartCanvas;
        m_saved = m_restartSaved;
    } else {
        m_next = 0;
        m_canvas = frame::Frame();
        m_saved = frame::Frame();
    }
}

GifImage::Area GifImage::coveredArea(const GifFrameRecord &frame) const
{
    // Images may lie partly or wholly outside the canvas.
    const int left = std::min(frame.left, m_decoder.width());
    const int top = std::min(frame.top, m_decoder.height());
    const int right = std::min(frame.left + frame.width, m_decoder.width());
    const int bottom = std::min(frame.top + frame.height, m_decoder.height());
    return {left, top, right - left, bottom - top};
}

ImageStatus GifImage::composeNext()
{
    const int width = m_decoder.width();
    const int height = m_decoder.height();
    const auto canvasWidth = static_cast<std::uint32_t>(width);
    const auto canvasHeight = static_cast<std::uint32_t>(height);
    const GifFrameRecord &frame = m_decoder.frames()[m_next];
    const Area area = coveredArea(frame);

    // A frame that paints every pixel needs nothing of the canvas below it, so it is drawn into
    // fresh memory rather than into a copy. If its data breaks off, it is drawn again over the
    // canvas below, which then shows where rows are missing.
    if (area.left == 0 && area.top == 0 && area.width == width && area.height == height &&
        frame.transparentIndex < 0 && frame.disposal != GifDisposal::Previous) {
        frame::Frame fresh = frame::Frame::allocate(canvasWidth, canvasHeight,
                                                    frame::PixelFormat::Argb32Premultiplied);
        if (std::uint8_t *freshBits = fresh.bits(); freshBits != nullptr) {
            const Drawn drawn = drawImage(m_next, area, freshBits, fresh.stride());
            if (drawn == Drawn::Stopped)
                return ImageStatus::Aborted;
            if (drawn == Drawn::Complete) {
                m_canvas = std::move(fresh);
                m_saved = frame::Frame();
                ++m_next;
                return ImageStatus::Ok;
            }
        }
    }

    // On failure the caller rewinds the cursor, so the canvas may be taken over here.
    frame::Frame work = std::move(m_canvas);
    if (work.isNull()) {
        work = frame::Frame::allocate(canvasWidth, canvasHeight,
                                      frame::PixelFormat::Argb32Premultiplied);
        if (work.isNull())
            return ImageStatus::OutOfMemory;
        work.fill(0u);
    }
    // Writing through bits() copies the pixels while a cached frame or a drawn snapshot still
    // shares them, so neither ever changes under its holder.
    std::uint8_t *bits = work.bits();
    if (bits == nullptr)
        return ImageStatus::OutOfMemory;
    const std::size_t stride = work.stride();

    if (m_next > 0) {
        const GifFrameRecord &previous = m_decoder.frames()[m_next - 1];
        const Area covered = coveredArea(previous);
        const std::size_t rowBytes = static_cast<std::size_t>(covered.width) * 4u;
        const int coveredBottom = covered.top + covered.height;
        if (previous.disposal == GifDisposal::Background && !covered.isEmpty()) {
            for (int y = covered.top; y < coveredBottom; ++y)
                std::memset(pixelRow(bits, stride, y) + covered.left, 0, rowBytes);
        } else if (previous.disposal == GifDisposal::Previous && !m_saved.isNull()) {
            for (int y = covered.top; y < coveredBottom; ++y)
                std::memcpy(pixelRow(bits, stride, y) + covered.left,
                            m_saved.constRow(static_cast<std::uint32_t>(y - covered.top)),
                            rowBytes);
        }
    }

    frame::Frame saved;
    if (frame.disposal == GifDisposal::Previous && !area.isEmpty()) {
        saved = work.copy(
            static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
            static_cast<std::uint32_t>(area.width), static_cast<std::uint32_t>(area.height));
        if (saved.isNull())
            return ImageStatus::OutOfMemory;
    }
    if (drawImage(m_next, area, bits, stride) == Drawn::Stopped)
        return ImageStatus::Aborted;
    m_canvas = std::move(work);
    m_saved = std::move(saved);
    ++m_next;
    return ImageStatus::Ok;
}

GifImage::Drawn GifImage::drawImage(std::uint32_t index, const Area &area, std::uint8_t *bits,
                                    std::size_t stride) const
{
    if (area.isEmpty())
        return Drawn::Complete;
    const GifFrameRecord &frame = m_decoder.frames()[index];
    const int transparent = frame.transparentIndex;
    const int skip = area.left - frame.left;
    const int count = area.width;
    GifPalette palette{};
    // A frame whose data breaks keeps the rows decoded before the break; see GifDecoder.
    const GifDecoder::Decoded decoded = m_decoder.decodeFrame(
        index, palette, m_decoder.height() - frame.top, [&](int row, const std::uint8_t *indices) {
            std::uint32_t *out = pixelRow(bits, stride, frame.top + row) + area.left;
            const std::uint8_t *in = indices + skip;
            if (transparent < 0) {
                for (int x = 0; x < count; ++x)
                    out[x] = palette[in[x]];
                return;
            }
            for (int x = 0; x < count; ++x) {
                if (in[x] != transparent)
                    out[x] = palette[in[x]];
            }
        });
    switch (decoded) {
    case GifDecoder::Decoded::Complete:
        return Drawn::Complete;
    case GifDecoder::Decoded::Stopped:
        return Drawn::Stopped;
    case GifDecoder::Decoded::Broken:
        break;
    }
    return Drawn::Partly;
}

std::optional<std::uint32_t> GifImage::pixel(std::int32_t x, std::int32_t y)
{
    return pixelOf(m_active, x, y);
}

frame::Frame GifImage::activeFrame()
{
    return m_active;
}

Image::Delays GifImage::frameDelays()
{
    if (!m_decoder.hasControlBlocks()) {
        fail(ImageStatus::PropertyNotFound);
        return {};
    }
    Delays delays{ImageStatus::Ok, {}};
    delays.hundredths.reserve(m_decoder.frames().size());
    for (const GifFrameRecord &frame : m_decoder.frames())
        delays.hundredths.push_back(frame.delay);
    return delays;
}

std::size_t GifImage::heldPixelBytes() const
{
    std::set<const std::uint8_t *> seen;
    std::size_t total = 0;
    const auto count = [&](const frame::Frame &image) {
        if (!image.isNull() && seen.insert(image.constBits()).second)
            total += image.sizeInBytes();
    };
    for (const frame::Frame &frame : m_cache)
        count(frame);
    for (const frame::Frame *image :
         {&m_canvas, &m_saved, &m_restartCanvas, &m_restartSaved, &m_active})
        count(*image);
    return total;
}

} // namespace image
