/*
 * Decodes a PNG, JPEG or BMP from memory into a single ARGB32 picture and serves it through the
 * Image interface as an image of one frame. All decoding and checking happens in create(), so the
 * other methods only read the finished picture or report a failure.
 */
#include "StillImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <utility>

namespace platform {

Image::OpenResult StillImage::create(std::span<const std::uint8_t> bytes)
{
    // fromRawData() does not copy, so `bytes` must stay valid until create() returns.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {nullptr, ImageStatus::GenericError};
    // Only the formats a .gif name was known to hide; everything else is not a picture here.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "png" && format != "jpeg" && format != "bmp")
        return {nullptr, ImageStatus::UnknownImageFormat};
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // Checked before read() allocates the pixels, at 4 bytes each. The product is 64-bit because
    // 65536 x 65536 x 4 would wrap to 0 in 32 bits.
    if (size.isValid() && std::uint64_t{static_cast<std::uint32_t>(size.width())} *
                                  static_cast<std::uint32_t>(size.height()) * 4u >
                              kMaxFrameBytes)
        return {nullptr, ImageStatus::OutOfMemory};
    QImage picture = reader.read();
    if (picture.isNull())
        return {nullptr, ImageStatus::UnknownImageFormat};
    // The loop below reads each pixel as one 32-bit value with alpha on top; a failed conversion
    // leaves a null image.
    picture.convertTo(QImage::Format_ARGB32);
    if (picture.isNull())
        return {nullptr, ImageStatus::OutOfMemory};
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<std::uint32_t *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Drops the colour hidden under zero alpha: 0x00FF0000 becomes 0, while 0x01FF0000
            // stays.
            if ((line[x] >> 24) == 0)
                line[x] = 0;
        }
    }
    return {std::unique_ptr<Image>(new StillImage(std::move(picture))), ImageStatus::Ok};
}

std::uint32_t StillImage::width()
{
    return static_cast<std::uint32_t>(m_picture.width());
}

std::uint32_t StillImage::height()
{
    return static_cast<std::uint32_t>(m_picture.height());
}

std::uint32_t StillImage::frameCount()
{
    return 1;
}

bool StillImage::selectActiveFrame(std::uint32_t index)
{
    if (index != 0) {
        fail(ImageStatus::InvalidParameter);
        return false;
    }
    return true;
}

std::optional<std::uint32_t> StillImage::pixel(std::int32_t x, std::int32_t y)
{
    return pixelOf(m_picture, x, y);
}

// The returned QImage shares its pixels with m_picture, so its cacheKey is the same at each call.
QImage StillImage::activeFrame()
{
    return m_picture;
}

Image::Delays StillImage::frameDelays()
{
    fail(ImageStatus::PropertyNotFound);
    return {};
}

} // namespace platform
