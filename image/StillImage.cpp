#include "StillImage.h"

#include <QByteArray>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <utility>

namespace image {
namespace {

// The file's bytes as a device that fails its next read once a stop is asked, so that Qt's
// readers, which decode as they read, give up between two reads.
class StoppableBuffer final : public QIODevice {
public:
    StoppableBuffer(std::span<const std::uint8_t> bytes, const StopCheck &stopped)
        : m_bytes(bytes)
        , m_stopped(stopped)
    {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(m_bytes.size()); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (stopRequested(m_stopped))
            return -1;
        const auto at = static_cast<std::size_t>(pos());
        if (at >= m_bytes.size())
            return 0;
        const std::size_t n = std::min(static_cast<std::size_t>(maxSize), m_bytes.size() - at);
        std::memcpy(data, m_bytes.data() + at, n);
        return static_cast<qint64>(n);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::span<const std::uint8_t> m_bytes;
    const StopCheck &m_stopped;
};

// Rows converted between two stop checks.
constexpr int kRowsPerStrip = 64;

// The picture as straight ARGB with every transparent pixel 0, converted a strip of rows at a
// time so a stop is seen between strips. Null when stopped or out of memory.
QImage toStraightArgb(const QImage &picture, const StopCheck &stopped)
{
    QImage out(picture.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    const auto rowBytes = static_cast<std::size_t>(picture.width()) * 4u;
    for (int top = 0; top < picture.height(); top += kRowsPerStrip) {
        if (stopRequested(stopped))
            return {};
        const int rows = std::min(kRowsPerStrip, picture.height() - top);
        const QImage strip =
            picture.copy(0, top, picture.width(), rows).convertToFormat(QImage::Format_ARGB32);
        if (strip.isNull())
            return {};
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<std::uint32_t *>(out.scanLine(top + y));
            std::memcpy(line, strip.constScanLine(y), rowBytes);
            for (int x = 0; x < picture.width(); ++x) {
                if ((line[x] >> 24) == 0)
                    line[x] = 0;
            }
        }
    }
    return out;
}

} // namespace

Image::OpenResult StillImage::create(std::span<const std::uint8_t> bytes, const StopCheck &stopped)
{
    StoppableBuffer buffer(bytes, stopped);
    if (!buffer.open(QIODevice::ReadOnly))
        return {nullptr, ImageStatus::GenericError};
    // Only the formats a .gif name was known to hide; everything else is not a picture here.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "png" && format != "jpeg" && format != "bmp")
        return {nullptr, ImageStatus::UnknownImageFormat};
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && std::uint64_t{static_cast<std::uint32_t>(size.width())} *
                                  static_cast<std::uint32_t>(size.height()) * 4u >
                              kMaxFrameBytes)
        return {nullptr, ImageStatus::OutOfMemory};
    const QImage decoded = reader.read();
    if (stopRequested(stopped))
        return {nullptr, ImageStatus::Aborted};
    if (decoded.isNull())
        return {nullptr, ImageStatus::UnknownImageFormat};
    QImage picture = toStraightArgb(decoded, stopped);
    if (stopRequested(stopped))
        return {nullptr, ImageStatus::Aborted};
    if (picture.isNull())
        return {nullptr, ImageStatus::OutOfMemory};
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

QImage StillImage::activeFrame()
{
    return m_picture;
}

Image::Delays StillImage::frameDelays()
{
    fail(ImageStatus::PropertyNotFound);
    return {};
}

} // namespace image
