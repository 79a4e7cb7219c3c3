// Feeds arbitrary bytes through everything a picture goes through before play: opening,
// composing every frame in and out of order, reading pixels, building the masks and the delays.
// Some inputs are also opened with a stop that comes after a number of asks the input chooses,
// and cut with a small rectangle cap, so the early ends and the full-rectangle fallback are
// explored too.

#include "animation/FrameMask.h"
#include "animation/FrameSet.h"
#include "image/GifDecoder.h"
#include "image/Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Large canvases are not composed, and pictures with many frames not played through, so each run
// stays short.
constexpr std::uint64_t kPlayedPixels = std::uint64_t{1} << 22;

std::uint64_t claimedGifPixels(const std::uint8_t *data, std::size_t size)
{
    if (size < 10 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
        return 0;
    const auto word = [&](std::size_t at) {
        return std::uint64_t{data[at]} | std::uint64_t{data[at + 1]} << 8;
    };
    return word(6) * word(8);
}

// Decodes the pixel data of every image without composing it.
void decodeAll(const std::uint8_t *data, std::size_t size)
{
    const auto decoder = image::GifDecoder::scan({data, size});
    if (!decoder)
        return;
    image::GifPalette palette{};
    for (std::size_t i = 0; i < decoder->frames().size(); ++i)
        decoder->decodeFrame(i, palette, 1 << 16, [](int, const std::uint8_t *) {});
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Opening with a stop after `stopAt` asks either ends Aborted with no image, or finishes before
// the stop came; building shapes afterwards with the stop already asked gives none.
void openWithStop(const std::uint8_t *data, std::size_t size, int stopAt)
{
    int asked = 0;
    const image::StopCheck stop = [&] {
        return ++asked >= stopAt;
    };
    auto opened = image::Image::fromBytes(std::vector<std::uint8_t>(data, data + size), stop);
    if (opened.status == image::ImageStatus::Aborted) {
        check(!opened.image && asked >= stopAt);
        return;
    }
    if (!opened.image)
        return;
    animation::FrameSet frames(std::move(opened.image));
    frames.readSize();
    frames.countFrames();
    if (std::uint64_t{frames.width()} * frames.height() * frames.frameCount() <= kPlayedPixels)
        check(!animation::buildFrameMasks(frames, [] { return true; }).has_value() ||
              frames.frameCount() == 0 || frames.width() == 0 || frames.height() == 0);
}

// A mask never leaves the picture, and past the cap it is the whole picture.
void checkCappedMasks(image::Image &image, std::uint32_t key, std::size_t cap)
{
    const frame::Frame frame = image.activeFrame();
    const animation::FrameMask mask = animation::buildFrameMask(frame, key, cap);
    const platform::Rect box = mask.boundingRect();
    check(mask.isEmpty() || (box.left >= 0 && box.top >= 0 &&
                             static_cast<std::uint32_t>(box.right) <= frame.width() &&
                             static_cast<std::uint32_t>(box.bottom) <= frame.height()));
    check(static_cast<std::size_t>(mask.rectCount()) <= std::max<std::size_t>(cap, 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (claimedGifPixels(data, size) > kPlayedPixels) {
        decodeAll(data, size);
        return 0;
    }
    if (size > 0 && data[size - 1] % 4 == 0)
        openWithStop(data, size, 1 + data[size - 1] / 4);
    auto opened = image::Image::fromBytes(std::vector<std::uint8_t>(data, data + size));
    if (!opened.image)
        return 0;
    animation::FrameSet frames(std::move(opened.image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    image::Image &image = frames.image();
    const std::uint64_t area = std::uint64_t{frames.width()} * frames.height();
    if (area * frames.frameCount() <= kPlayedPixels) {
        animation::buildFrameMasks(frames, {});
        checkCappedMasks(image, frames.keyColour(), size % 8);
        for (std::uint32_t k = frames.frameCount(); k-- > 0;) {
            image.selectActiveFrame(k);
            image.pixel(static_cast<std::int32_t>(frames.width()) - 1,
                        static_cast<std::int32_t>(frames.height()) - 1);
        }
    }
    image.selectActiveFrame(frames.frameCount());
    image.pixel(-1, 0);
    frames.fetchDelays();
    for (std::uint32_t k = 0; k <= frames.frameCount(); ++k)
        frames.delayMs(k);
    image.lastStatus();
    return 0;
}
