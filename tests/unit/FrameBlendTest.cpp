/*
 * Blends frames one row high over a fixed background and compares the resulting pixels with values
 * worked out by hand. Pixel values go through oneRow into a frame of the chosen format, and
 * composed has BackgroundBlend write that row into a vector. One blend object serves several
 * formats and colour tables in turn, so a result left over from an earlier call would show.
 */
#include "platform/FrameBlend.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::uint32_t kBackground = 0x204060;

frame::Frame oneRow(frame::PixelFormat format, const std::vector<std::uint32_t> &values)
{
    frame::Frame frame =
        frame::Frame::allocate(static_cast<std::uint32_t>(values.size()), 1, format);
    std::uint8_t *bits = frame.bits();
    for (std::size_t x = 0; x < values.size(); ++x) {
        // An indexed frame holds one byte per pixel, so the values are table indexes here; the
        // other formats take the whole four-byte value.
        if (format == frame::PixelFormat::Indexed8)
            bits[x] = static_cast<std::uint8_t>(values[x]);
        else
            std::memcpy(bits + x * 4, &values[x], 4);
    }
    return frame;
}

std::vector<std::uint32_t> composed(platform::BackgroundBlend &blend, const frame::Frame &frame)
{
    std::vector<std::uint32_t> out(frame.width());
    blend.composeRow(frame, 0, 0, out.size(), out.data());
    return out;
}

} // namespace

TEST(BackgroundBlend, EachFormatShowsOverTheBackgroundAsSourceOver)
{
    platform::BackgroundBlend blend(kBackground);
    // Opaque, transparent, and half of 0xFF8000 over 0x204060: each channel c/2 + b*(255-128)/255.
    const std::uint32_t half = 0x80804000u; // premultiplied
    // With alpha 128, red is 128 + 32*127/255 = 144 (0x90), green 64 + 32 = 96 (0x60) and blue 0 +
    // 48 = 48 (0x30).
    const std::uint32_t halfOver = 0xFF906030u;
    EXPECT_EQ(
        composed(blend, oneRow(frame::PixelFormat::Argb32Premultiplied, {0xFF112233u, 0u, half})),
        (std::vector<std::uint32_t>{0xFF112233u, 0xFF204060u, halfOver}));
    EXPECT_EQ(composed(blend,
                       oneRow(frame::PixelFormat::Argb32, {0xFF112233u, 0x00ABCDEFu, 0x80FF8000u})),
              (std::vector<std::uint32_t>{0xFF112233u, 0xFF204060u, halfOver}));

    frame::Frame palette = oneRow(frame::PixelFormat::Indexed8, {0, 1, 2, 9});
    palette.setColourTable({0xFF112233u, 0u, 0x80FF8000u});
    EXPECT_EQ(composed(blend, palette),
              (std::vector<std::uint32_t>{0xFF112233u, 0xFF204060u, halfOver, 0xFF204060u}))
        << "an index past the table leaves the background";

    // The same frame with new colours is blended through the new table.
    palette.setColourTable({0xFF010203u});
    EXPECT_EQ(composed(blend, palette).front(), 0xFF010203u);
}

TEST(BackgroundBlend, OnlyTheColumnsAskedForAreWritten)
{
    platform::BackgroundBlend blend(kBackground);
    const frame::Frame frame =
        oneRow(frame::PixelFormat::Argb32Premultiplied, {0xFF000001u, 0xFF000002u, 0xFF000003u});
    std::vector<std::uint32_t> out(3, 7u);
    // The columns run from 1 up to but not including 2, and the pointer stands for column 0 of the
    // row, so the pixel lands in out[1] and both 7s must survive.
    blend.composeRow(frame, 0, 1, 2, out.data());
    EXPECT_EQ(out, (std::vector<std::uint32_t>{7u, 0xFF000002u, 7u}));
}
