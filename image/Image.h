#pragma once

#include "ImageStatus.h"
#include "StopCheck.h"
#include "frame/Frame.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace image {

// A decoded picture with one active frame, composed to the picture's full size.
//
// Every failed operation stores its status as the last status; a successful one leaves it.
// lastStatus() returns it and resets it to Ok. Calls on one image must not overlap.
class Image {
public:
    // A picture whose one frame would need more than this is refused before anything is
    // allocated: the header of a GIF may claim 65535 x 65535 pixels.
    static constexpr std::uint64_t kMaxFrameBytes = 256u << 20;
    // Composed frames are kept while they fit this budget; past it they are composed again.
    static constexpr std::size_t kFrameCacheBudget = 64u << 20;
    // A larger file is refused unread. A mascot's GIF is a few megabytes, and the file's bytes stay
    // in memory while it plays (frames are decoded from them on demand), so this bounds what one
    // picture can hold and keeps reading it to a fraction of a second.
    static constexpr std::uint64_t kMaxFileBytes = 64u << 20;

    struct OpenResult {
        std::unique_ptr<Image> image; // null unless status is Ok
        ImageStatus status;
    };

    // Opens a GIF (or a PNG, JPEG or BMP under any name, as one frame). Frame 0 is active.
    // Only a regular file is read, and only after its first bytes show a picture's signature:
    // a FIFO, a device or a huge file of anything else fails at once. `stopped` is asked while
    // the file is read and decoded, and later whenever a frame is decoded; when it says yes the
    // call fails with Aborted.
    static OpenResult open(const std::filesystem::path &file, const StopCheck &stopped = {});
    // The same from bytes already in memory.
    static OpenResult fromBytes(std::vector<std::uint8_t> bytes, const StopCheck &stopped = {});

    virtual ~Image();

    virtual std::uint32_t width() = 0;
    virtual std::uint32_t height() = 0;
    virtual std::uint32_t frameCount() = 0;

    // Makes frame `index` active; on failure the active frame stays.
    virtual bool selectActiveFrame(std::uint32_t index) = 0;

    // ARGB of pixel (x, y) of the active frame; none outside the picture. Every pixel with
    // alpha 0 reads as exactly 0x00000000.
    virtual std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) = 0;

    // The active frame as a width x height picture (Argb32Premultiplied, Argb32, or Indexed8 whose
    // colours are opaque or 0; transparent pixels 0). It shares its pixels, which never change.
    virtual frame::Frame activeFrame() = 0;

    // Stored per-frame delays in hundredths of a second, frame 0 first, with their own status:
    // PropertyNotFound when the picture carries no delays at all.
    struct Delays {
        ImageStatus status = ImageStatus::PropertyNotFound;
        std::vector<std::int32_t> hundredths;
    };
    virtual Delays frameDelays() = 0;

    // The stored last status; reading it resets it to Ok.
    ImageStatus lastStatus();

protected:
    Image() = default;
    // Records a failure as the last status and returns it: failing paths read `return fail(...)`.
    ImageStatus fail(ImageStatus status);
    // Pixel (x, y) of a composed frame; outside it, a failure and no colour.
    std::optional<std::uint32_t> pixelOf(const frame::Frame &frame, std::int32_t x, std::int32_t y);

private:
    ImageStatus m_lastStatus = ImageStatus::Ok;
};

} // namespace image
