#include "platform/StillPicture.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

bool stopRequested(const std::function<bool()> &stopped)
{
    return stopped && stopped();
}

// The file's bytes as a device that fails its next read once a stop is asked, so that Qt's
// readers, which decode as they read, give up between two reads.
class StoppableBuffer final : public QIODevice {
public:
    StoppableBuffer(std::span<const std::uint8_t> bytes, const std::function<bool()> &stopped)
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
    const std::function<bool()> &m_stopped;
};

// Rows converted between two stop checks.
constexpr int kRowsPerStrip = 64;

// The picture as straight ARGB with every transparent pixel 0, converted a strip of rows at a
// time so a stop is seen between strips.
StillResult toStraightArgb(const QImage &picture, const std::function<bool()> &stopped)
{
    frame::Frame out = frame::Frame::allocate(static_cast<std::uint32_t>(picture.width()),
                                              static_cast<std::uint32_t>(picture.height()),
                                              frame::PixelFormat::Argb32);
    std::uint8_t *bits = out.bits();
    if (bits == nullptr)
        return StillFailure::OutOfMemory;
    const auto rowBytes = static_cast<std::size_t>(picture.width()) * 4u;
    for (int top = 0; top < picture.height(); top += kRowsPerStrip) {
        if (stopRequested(stopped))
            return StillFailure::Stopped;
        const int rows = std::min(kRowsPerStrip, picture.height() - top);
        const QImage strip =
            picture.copy(0, top, picture.width(), rows).convertToFormat(QImage::Format_ARGB32);
        if (strip.isNull())
            return StillFailure::OutOfMemory;
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<std::uint32_t *>(
                bits + static_cast<std::size_t>(top + y) * out.stride());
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

StillResult decodeStillPicture(std::span<const std::uint8_t> bytes, std::uint64_t maxFrameBytes,
                               const std::function<bool()> &stopped)
{
    StoppableBuffer buffer(bytes, stopped);
    if (!buffer.open(QIODevice::ReadOnly))
        return StillFailure::NotAPicture;
    // Only the formats a .gif name was known to hide; everything else is not a picture here.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "png" && format != "jpeg" && format != "bmp")
        return StillFailure::NotAPicture;
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && std::uint64_t{static_cast<std::uint32_t>(size.width())} *
                                  static_cast<std::uint32_t>(size.height()) * 4u >
                              maxFrameBytes)
        return StillFailure::TooLarge;
    const QImage decoded = reader.read();
    if (stopRequested(stopped))
        return StillFailure::Stopped;
    if (decoded.isNull())
        return StillFailure::NotAPicture;
    return toStraightArgb(decoded, stopped);
}

} // namespace platform
