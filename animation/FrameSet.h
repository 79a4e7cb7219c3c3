#pragma once

#include "image/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace animation {

// What a worker holds of one opened GIF: the image, its size, frame count, key colour and the
// per-frame delays.
class FrameSet {
public:
    static constexpr std::uint32_t kDefaultKeyColour = 0xFF000000;
    static constexpr int kDefaultDelayMs = 100;

    explicit FrameSet(std::unique_ptr<image::Image> image);

    image::Image &image() { return *m_image; }

    // Filled in the worker's order: size and frame count, then the key colour (before any frame
    // is selected), then, after the masks, the delays.
    void readSize();
    void countFrames();
    void readKeyColour();
    void fetchDelays();

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t frameCount() const { return m_frameCount; }
    std::uint32_t keyColour() const { return m_keyColour; }

    // How long frame k stays on screen, in milliseconds.
    int delayMs(std::uint32_t k) const;

private:
    std::unique_ptr<image::Image> m_image;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_frameCount = 0;
    std::uint32_t m_keyColour = kDefaultKeyColour;
    image::Image::Delays m_delays;
};

// The delay rule: 100 ms without delays; otherwise the stored hundredths times ten when that is
// positive, else 100 ms. A frame beyond the stored table also gets 100 ms.
int frameDelayMs(image::ImageStatus status, std::span<const std::int32_t> hundredths,
                 std::uint32_t k);

} // namespace animation
