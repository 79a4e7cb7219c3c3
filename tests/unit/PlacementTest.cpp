#include "animation/Placement.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

TEST(InitialPlacement, SavedPositionIsKeptInsideTheScreenOrReplacedByTheDefault)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char *what;
        std::int32_t savedX;
        std::int32_t savedY;
        int width;
        int height;
        ScreenSize screen;
        Placement expected;
    };
    const Case cases[] = {
        {"no saved position", -1, -1, 200, 150, {1920, 1080}, {1720, 540}},
        {"one negative coordinate", -5, 300, 200, 150, {1920, 1080}, {1720, 540}},
        {"negative y alone", 300, -5, 200, 150, {1920, 1080}, {1720, 540}},
        {"past the right and bottom edges", 1800, 1000, 200, 150, {1920, 1080}, {1720, 930}},
        {"top left corner", 0, 0, 200, 150, {1920, 1080}, {0, 0}},
        {"exactly touching both edges", 1720, 930, 200, 150, {1920, 1080}, {1720, 930}},
        {"wider than the screen", 100, 100, 2000, 150, {1920, 1080}, {-80, 100}},
        {"taller than the screen", 100, 100, 200, 1200, {1920, 1080}, {100, -120}},
        {"odd screen height", -1, -1, 200, 150, {1920, 1081}, {1720, 540}},
        {"default ignores the height", -1, -1, 200, 5000, {1920, 1080}, {1720, 540}},
        {"saved position at the 32-bit limit", kMax, kMax, 200, 150, {1920, 1080}, {1720, 930}},
        {"zero-sized picture", 1920, 1080, 0, 0, {1920, 1080}, {1920, 1080}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Placement placement =
            initialPlacement(c.savedX, c.savedY, c.width, c.height, c.screen);
        EXPECT_EQ(placement.x, c.expected.x);
        EXPECT_EQ(placement.y, c.expected.y);
    }
}
