#pragma once

#include "Image.h"
#include "frame/Frame.h"

#include <cstdint>
#include <span>

namespace image {

// A one-frame picture read by the system's decoders: a PNG, JPEG or BMP, whatever its file name
// says, so that a renamed picture plays instead of failing. It has no delays.
class StillImage final : public Image {
public:
    // Fails with UnknownImageFormat for content that is none of the three formats or does not
    // decode, with OutOfMemory when the picture would exceed kMaxFrameBytes, and with Aborted
    // when `stopped` said yes while it was decoded.
    static OpenResult create(std::span<const std::uint8_t> bytes, const StopCheck &stopped = {});

    std::uint32_t width() override;
    std::uint32_t height() override;
    std::uint32_t frameCount() override;
    bool selectActiveFrame(std::uint32_t index) override;
    std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) override;
    frame::Frame activeFrame() override;
    Delays frameDelays() override;

private:
    explicit StillImage(frame::Frame picture)
        : m_picture(std::move(picture))
    {}

    frame::Frame m_picture; // Argb32, transparent pixels 0
};

} // namespace image
