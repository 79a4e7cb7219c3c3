/*
 * Decodes a whole picture once, up front, and then serves it as an image whose only frame is frame
 * 0. After creation the methods just read that stored frame, and requests it cannot meet are
 * recorded through the base class as the last status.
 */
#include "StillImage.h"

#include "platform/StillPicture.h"

#include <utility>
#include <variant>

namespace image {
namespace {

ImageStatus statusOf(platform::StillFailure failure)
{
    switch (failure) {
    case platform::StillFailure::NotAPicture:
        return ImageStatus::UnknownImageFormat;
    // Here the decoded picture is what exceeds the limit, not the file, so this counts as a lack
    // of memory.
    case platform::StillFailure::TooLarge:
    case platform::StillFailure::OutOfMemory:
        return ImageStatus::OutOfMemory;
    case platform::StillFailure::Stopped:
        break;
    }
    return ImageStatus::Aborted;
}

} // namespace

Image::OpenResult StillImage::create(std::span<const std::uint8_t> bytes, const StopCheck &stopped)
{
    platform::StillResult decoded = platform::decodeStillPicture(bytes, kMaxFrameBytes, stopped);
    // A stop asked at the last moment still wins, so a stopped worker never starts a picture.
    if (stopRequested(stopped))
        return {nullptr, ImageStatus::Aborted};
    if (const auto *failure = std::get_if<platform::StillFailure>(&decoded))
        return {nullptr, statusOf(*failure)};
    // The constructor is private, so std::make_unique could not call it.
    return {std::unique_ptr<Image>(new StillImage(std::get<frame::Frame>(std::move(decoded)))),
            ImageStatus::Ok};
}

std::uint32_t StillImage::width()
{
    return m_picture.width();
}

std::uint32_t StillImage::height()
{
    return m_picture.height();
}

std::uint32_t StillImage::frameCount()
{
    return 1;
}

bool StillImage::selectActiveFrame(std::uint32_t index)
{
    // Frame 0 is active from the start, so selecting it changes nothing and leaves an earlier
    // failure status in place.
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

frame::Frame StillImage::activeFrame()
{
    return m_picture;
}

Image::Delays StillImage::frameDelays()
{
    // The status is reported twice: stored as the last status here, and carried by the
    // default-constructed result, whose list of delays is empty.
    fail(ImageStatus::PropertyNotFound);
    return {};
}

} // namespace image
