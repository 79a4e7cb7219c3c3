#include "platform/win32/OpaqueFrame.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::uint32_t kBackground = 0x336699;

// A frame whose pixel (x, y) is opaque and names its place: red x, green y.
frame::Frame gradient(std::uint32_t width, std::uint32_t height)
{
    frame::Frame frame = frame::Frame::allocate(width, height, frame::PixelFormat::Argb32);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::vector<std::uint32_t> row(width);
        for (std::uint32_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8);
        std::memcpy(frame.bits() + y * frame.stride(), row.data(), width * 4);
    }
    return frame;
}

std::uint32_t at(const platform::OpaqueFrame::Part &part, int x, int y)
{
    const int width = part.area.right - part.area.left;
    return part.pixels[(y - part.area.top) * width + (x - part.area.left)];
}

} // namespace

TEST(OpaqueFrame, ComposesOnlyThePartAskedForAndItsPixelsAreTheEnlargedFrames)
{
    platform::OpaqueFrame frame(kBackground);
    frame.setRatio(2.0);
    frame.hold(gradient(100, 80));
    ASSERT_EQ(frame.width(), 200u);
    const platform::OpaqueFrame::Part part = frame.composed({50, 40, 90, 70});
    ASSERT_FALSE(part.isEmpty());
    EXPECT_EQ(part.area, (platform::Rect{50, 40, 90, 70}));
    // Device pixel (51, 41) shows frame pixel (25, 20); (89, 69) shows (44, 34).
    EXPECT_EQ(at(part, 51, 41), 0xFF000000u | (25u << 16) | (20u << 8));
    EXPECT_EQ(at(part, 89, 69), 0xFF000000u | (44u << 16) | (34u << 8));
    // Asked again for a part of it, the same pixels serve without composing anew.
    const platform::OpaqueFrame::Part inside = frame.composed({60, 50, 70, 60});
    EXPECT_EQ(inside.pixels, part.pixels);
    // A part off the frame gives nothing.
    EXPECT_TRUE(frame.composed({300, 300, 400, 400}).isEmpty());
}

TEST(OpaqueFrame, APictureFarLargerThanTheScreenCostsTheScreensPixels)
{
    // 8000 x 8000 at 200 %: the whole frame would be a gigabyte; a screen's part is 8 MB.
    platform::OpaqueFrame frame(kBackground);
    frame.setRatio(2.0);
    frame::Frame huge = frame::Frame::allocate(8000, 8000, frame::PixelFormat::Indexed8);
    ASSERT_FALSE(huge.isNull());
    huge.setColourTable({0xFF102030});
    huge.fill(0);
    frame.hold(huge);
    const platform::OpaqueFrame::Part part = frame.composed({0, 0, 1920, 1080});
    ASSERT_FALSE(part.isEmpty());
    EXPECT_EQ(part.area, (platform::Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(at(part, 1919, 1079), 0xFF102030u);
}
