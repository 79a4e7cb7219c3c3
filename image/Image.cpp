/*
 * Turns a file or a block of bytes into a picture and keeps the last-status bookkeeping that the
 * picture classes share. Opening a file reads it under a size limit and a signature check, then
 * hands the bytes on to be sorted by their first three: GIF data goes to GifImage, the rest to
 * StillImage. Failures while opening travel in the returned result, as there is no image yet to
 * store a status in.
 */
#include "Image.h"

#include "GifImage.h"
#include "StillImage.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <initializer_list>
#include <variant>

namespace image {
namespace {

ImageStatus statusOf(platform::ReadFailure failure)
{
    switch (failure) {
    case platform::ReadFailure::NotFound:
        return ImageStatus::FileNotFound;
    // A folder under a picture's name cannot be read, as Windows reports it.
    case platform::ReadFailure::AccessDenied:
    case platform::ReadFailure::Folder:
        return ImageStatus::AccessDenied;
    case platform::ReadFailure::NotRegularFile:
    case platform::ReadFailure::Refused:
        return ImageStatus::UnknownImageFormat;
    // The limit here is on the file's size, so it gets its own status, apart from running out of
    // memory.
    case platform::ReadFailure::TooLarge:
        return ImageStatus::ValueOverflow;
    case platform::ReadFailure::OutOfMemory:
        return ImageStatus::OutOfMemory;
    case platform::ReadFailure::Stopped:
        return ImageStatus::Aborted;
    case platform::ReadFailure::Other:
        break;
    }
    return ImageStatus::GenericError;
}

// Enough for every signature below.
constexpr std::size_t kSignatureBytes = 8;

// The pictures a .gif name is played from: GIF itself, and the PNG, JPEG and BMP files that were
// known to hide behind the name.
bool hasPictureSignature(std::span<const std::uint8_t> head)
{
    // The length is compared first, so a head shorter than the signature is a mismatch and is
    // never read past its end.
    const auto startsWith = [head](std::initializer_list<std::uint8_t> signature) {
        return head.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), head.begin());
    };
    // The longest signature, PNG's, has eight bytes, so kSignatureBytes must grow if a longer one
    // is added.
    return startsWith({'G', 'I', 'F'}) ||
           startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ||
           startsWith({0xFF, 0xD8, 0xFF}) || startsWith({'B', 'M'});
}

} // namespace

Image::~Image() = default;

Image::OpenResult Image::open(const std::filesystem::path &file, const StopCheck &stopped)
{
    platform::ReadResult read = platform::readRegularFile(file, {.maxBytes = kMaxFileBytes,
                                                                 .headBytes = kSignatureBytes,
                                                                 .acceptHead = hasPictureSignature,
                                                                 .stopped = stopped});
    if (const auto *failure = std::get_if<platform::ReadFailure>(&read))
        return {nullptr, statusOf(*failure)};
    // The failure case has returned above, so std::get finds the bytes and cannot throw.
    return fromBytes(std::get<std::vector<std::uint8_t>>(std::move(read)), stopped);
}

Image::OpenResult Image::fromBytes(std::vector<std::uint8_t> bytes, const StopCheck &stopped)
{
    // The size test guards the indexing, so empty or very short input falls through to StillImage.
    // GifImage takes the bytes over because it decodes frames from them later; StillImage only
    // views them during the call.
    if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return GifImage::create(std::move(bytes), kFrameCacheBudget, stopped);
    return StillImage::create(bytes, stopped);
}

ImageStatus Image::lastStatus()
{
    // Copied before the reset, so a second call in a row returns Ok.
    const ImageStatus status = m_lastStatus;
    m_lastStatus = ImageStatus::Ok;
    return status;
}

ImageStatus Image::fail(ImageStatus status)
{
    // A newer failure replaces one that has not been read yet.
    m_lastStatus = status;
    return status;
}

std::optional<std::uint32_t> Image::pixelOf(const frame::Frame &frame, std::int32_t x,
                                            std::int32_t y)
{
    // Negative values are ruled out before the casts to unsigned. In a picture 100 pixels wide, x
    // = 99 is the last column and x = 100 fails.
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= frame.width() ||
        static_cast<std::uint32_t>(y) >= frame.height()) {
        fail(ImageStatus::InvalidParameter);
        return std::nullopt;
    }
    return frame.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

} // namespace image
