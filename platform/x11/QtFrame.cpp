/*
 * Carries pictures between the program's frames and the toolkit's images. toQImage() lends the
 * frame's pixels out, tied to a heap-held Frame that releaseShare() deletes when the toolkit is
 * done with them; toFrame() goes the other way, copying rows into a newly allocated frame. Both
 * move the colour table separately, for indexed pixels only.
 */
#include "QtFrame.h"

#include <QList>

#include <cstring>

namespace platform {
namespace {

QImage::Format qtFormat(image::PixelFormat format)
{
    switch (format) {
    case image::PixelFormat::Argb32:
        return QImage::Format_ARGB32;
    case image::PixelFormat::Indexed8:
        return QImage::Format_Indexed8;
    case image::PixelFormat::Argb32Premultiplied:
        break;
    }
    return QImage::Format_ARGB32_Premultiplied;
}

void releaseShare(void *share)
{
    delete static_cast<image::Frame *>(share);
}

} // namespace

QImage toQImage(const image::Frame &frame)
{
    if (frame.isNull())
        return {};
    // The image's cleanup deletes this Frame once the last QImage sharing the pixels is gone, so
    // it must live on the heap, not on the stack.
    auto *share = new image::Frame(frame);
    QImage picture(share->constBits(), static_cast<int>(share->width()),
                   static_cast<int>(share->height()), static_cast<qsizetype>(share->stride()),
                   qtFormat(share->format()), releaseShare, share);
    if (share->format() == image::PixelFormat::Indexed8) {
        const std::span<const std::uint32_t> colours = share->colourTable();
        picture.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    }
    return picture;
}

image::Frame toFrame(const QImage &picture)
{
    image::PixelFormat format = image::PixelFormat::Argb32Premultiplied;
    QImage source = picture;
    switch (picture.format()) {
    case QImage::Format_ARGB32:
        format = image::PixelFormat::Argb32;
        break;
    case QImage::Format_Indexed8:
        format = image::PixelFormat::Indexed8;
        break;
    default:
        source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    }
    image::Frame frame =
        image::Frame::allocate(static_cast<std::uint32_t>(source.width()),
                               static_cast<std::uint32_t>(source.height()), format);
    std::uint8_t *bits = frame.bits();
    if (bits == nullptr)
        return {};
    // The two sides may pad rows differently, so the shorter length bounds the copy: an indexed
    // row 5 pixels wide takes 8 bytes in a QImage, and with a frame stride of 5 only 5 are copied.
    const auto rowBytes = std::min(frame.stride(), static_cast<std::size_t>(source.bytesPerLine()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(bits + static_cast<std::size_t>(y) * frame.stride(), source.constScanLine(y),
                    rowBytes);
    if (format == image::PixelFormat::Indexed8) {
        const QList<QRgb> colours = source.colorTable();
        frame.setColourTable({colours.begin(), colours.end()});
    }
    return frame;
}

} // namespace platform
