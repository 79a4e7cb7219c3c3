/*
 * Checks the conversions between logical and device pixels against one another at seven ratios, so
 * no expected rounding is written down. Single coordinates come first, then a rectangle's round
 * trip, and last a whole region compared pixel by pixel with the logical cells it came from.
 */
#include "platform/DevicePixels.h"

#include <gtest/gtest.h>
#include <random>

namespace {

constexpr double kRatios[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 3.0};

} // namespace

TEST(DevicePixels, EachDevicePixelBelongsToTheLogicalPixelWhoseEdgesHoldIt)
{
    for (const double ratio : kRatios) {
        SCOPED_TRACE(ratio);
        const std::vector<int> each = platform::logicalPixelOfEach(50, ratio);
        ASSERT_EQ(static_cast<int>(each.size()), platform::toDevicePixels(50, ratio));
        for (int device = -40; device < 200; ++device) {
            const int logical = platform::toLogicalPixel(device, ratio);
            ASSERT_LE(platform::toDevicePixels(logical, ratio), device) << device;
            ASSERT_GT(platform::toDevicePixels(logical + 1, ratio), device) << device;
            if (device >= 0 && device < static_cast<int>(each.size())) {
                ASSERT_EQ(each[static_cast<std::size_t>(device)], logical) << device;
            }
        }
        // At 1.25 the left edge of -7 falls at -8.75 device pixels, so the way back has to undo
        // whatever rounding the way out did, below zero as well.
        const platform::Rect window{-7, 3, 193, 153};
        EXPECT_EQ(platform::toLogicalPixels(platform::toDevicePixels(window, ratio), ratio),
                  window);
    }
}

TEST(DevicePixels, AnOutlineCoversExactlyTheDevicePixelsOfItsLogicalOnes)
{
    // The fixed seed gives the same cells on every run. Leaving out about a third of the 13 x 9
    // grid makes holes and ragged edges, where a gap or overlap between scaled rectangles would
    // show.
    std::mt19937 random(11);
    std::vector<platform::Rect> cells;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            if (random() % 3 != 0)
                cells.push_back({x, y, x + 1, y + 1});
    const platform::Region logical = platform::Region::fromRects(cells);
    for (const double ratio : kRatios) {
        SCOPED_TRACE(ratio);
        const platform::Region device = platform::toDevicePixels(logical, ratio);
        for (int y = 0; y < platform::toDevicePixels(9, ratio); ++y)
            for (int x = 0; x < platform::toDevicePixels(13, ratio); ++x)
                ASSERT_EQ(device.contains(x, y),
                          logical.contains(platform::toLogicalPixel(x, ratio),
                                           platform::toLogicalPixel(y, ratio)))
                    << x << "," << y;
    }
}
