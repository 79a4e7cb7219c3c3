/*
 * Runs initialPlacement over a table of saved positions, picture sizes and screens. A saved
 * position is pulled back only from the right and bottom edges; if either coordinate is negative,
 * both are replaced by the default at the right edge, with the top at half the screen's height.
 */
#include "animation/Placement.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace animation {

TEST(InitialPlacement, SavedPositionIsKeptInsideTheScreenOrReplacedByTheDefault)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The primary screen alone, right of a 1920 x 1080 monitor, and below one.
    constexpr platform::Rect kAlone{0, 0, 1920, 1080};
    // The four numbers are left, top, right and bottom, not a size: this screen is 1920 wide.
    constexpr platform::Rect kRight{1920, 0, 3840, 1080};
    constexpr platform::Rect kBelow{0, 1080, 1920, 2160};
    struct Case {
        const char *what;
        std::int32_t savedX;
        std::int32_t savedY;
        int width;
        int height;
        platform::Rect screen;
        Placement expected;
    };
    // The default on kBelow is x = 1920 - 200 = 1720 and y = 1080 + 1080 / 2 = 1620, with an odd
    // height rounded down. A saved position is capped at right minus width and bottom minus
    // height, with no lower limit, so a picture 2000 wide lands at 1920 - 2000 = -80. The rows at
    // the 32-bit limit need a comparison that does not add the width to the saved value, which
    // would overflow.
    const Case cases[] = {
        {"no saved position", -1, -1, 200, 150, kAlone, {1720, 540}},
        {"one negative coordinate", -5, 300, 200, 150, kAlone, {1720, 540}},
        {"negative y alone", 300, -5, 200, 150, kAlone, {1720, 540}},
        {"past the right and bottom edges", 1800, 1000, 200, 150, kAlone, {1720, 930}},
        {"top left corner", 0, 0, 200, 150, kAlone, {0, 0}},
        {"exactly touching both edges", 1720, 930, 200, 150, kAlone, {1720, 930}},
        {"wider than the screen", 100, 100, 2000, 150, kAlone, {-80, 100}},
        {"taller than the screen", 100, 100, 200, 1200, kAlone, {100, -120}},
        {"odd screen height", -1, -1, 200, 150, {0, 0, 1920, 1081}, {1720, 540}},
        {"default ignores the height", -1, -1, 200, 5000, kAlone, {1720, 540}},
        {"saved position at the 32-bit limit", kMax, kMax, 200, 150, kAlone, {1720, 930}},
        {"zero-sized picture", 1920, 1080, 0, 0, kAlone, {1920, 1080}},
        {"primary on the right, no saved position", -1, -1, 200, 150, kRight, {3640, 540}},
        {"primary on the right, one negative coordinate", -5, 300, 200, 150, kRight, {3640, 540}},
        {"primary on the right, saved on the left monitor", 100, 200, 200, 150, kRight, {100, 200}},
        {"primary on the right, past its right edge", 3700, 1000, 200, 150, kRight, {3640, 930}},
        {"primary on the right, wider than it", 1920, 100, 2000, 150, kRight, {1840, 100}},
        {"primary below, no saved position", -1, -1, 200, 150, kBelow, {1720, 1620}},
        {"primary below, odd height", -1, -1, 200, 150, {0, 1080, 1920, 2161}, {1720, 1620}},
        {"primary below, saved on the monitor above", 300, 200, 200, 150, kBelow, {300, 200}},
        {"primary below, past its bottom edge", 300, 2100, 200, 150, kBelow, {300, 2010}},
        {"primary below, taller than it", 300, 1080, 200, 1200, kBelow, {300, 960}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Placement placement =
            initialPlacement(c.savedX, c.savedY, c.width, c.height, c.screen);
        EXPECT_EQ(placement.x, c.expected.x);
        EXPECT_EQ(placement.y, c.expected.y);
    }
}

} // namespace animation
