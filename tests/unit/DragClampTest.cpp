#include "window/DragClamp.h"

#include <gtest/gtest.h>
#include <string>

TEST(DragClamp, FollowsTheCursorAndHoldsTheWindowOnThePrimaryScreen)
{
    struct Case {
        const char *what;
        platform::Rect window;
        platform::Point cursor;
        platform::Point anchor;
        platform::Rect expected;
    };
    // Screen 1920 x 1080, window 200 x 150 unless the case says otherwise.
    const Case cases[] = {
        {"free move", {100, 100, 300, 250}, {60, 70}, {50, 50}, {110, 120, 310, 270}},
        {"past the left edge", {5, 100, 205, 250}, {10, 50}, {50, 50}, {0, 100, 200, 250}},
        {"past the top edge", {100, 5, 300, 155}, {50, 10}, {50, 50}, {100, 0, 300, 150}},
        {"past the right edge", {1700, 100, 1900, 250}, {90, 50}, {50, 50}, {1720, 100, 1920, 250}},
        {"past the bottom edge", {100, 900, 300, 1050}, {50, 90}, {50, 50}, {100, 930, 300, 1080}},
        {"past a corner", {1, 1, 201, 151}, {-500, -500}, {50, 50}, {0, 0, 200, 150}},
        {"exactly at left and top", {10, 10, 210, 160}, {40, 40}, {50, 50}, {0, 0, 200, 150}},
        {"exactly at right and bottom",
         {1710, 920, 1910, 1070},
         {60, 60},
         {50, 50},
         {1720, 930, 1920, 1080}},
        {"wider than the screen", {0, 100, 2000, 250}, {50, 50}, {50, 50}, {-80, 100, 1920, 250}},
        {"taller than the screen", {100, 0, 300, 1200}, {50, 50}, {50, 50}, {100, -120, 300, 1080}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Rect r = dragWindowRect(c.window, c.cursor, c.anchor, 1920, 1080);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right - r.left, c.window.right - c.window.left);
        EXPECT_EQ(r.bottom - r.top, c.window.bottom - c.window.top);
    }
}

TEST(DragClamp, AScreenChangeBringsAWindowOutsideBackAndLeavesOneInsideAlone)
{
    struct Case {
        const char *what;
        platform::Rect window;
        platform::Rect expected;
    };
    // The primary screen has shrunk to 1280 x 720; windows are 200 x 150.
    const Case cases[] = {
        {"inside", {100, 100, 300, 250}, {100, 100, 300, 250}},
        {"touching the new corner", {1080, 570, 1280, 720}, {1080, 570, 1280, 720}},
        {"right of the new edge", {1700, 100, 1900, 250}, {1080, 100, 1280, 250}},
        {"below the new edge", {100, 900, 300, 1050}, {100, 570, 300, 720}},
        {"across the new corner", {1200, 650, 1400, 800}, {1080, 570, 1280, 720}},
        {"left of the screen", {-300, 100, -100, 250}, {0, 100, 200, 250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Rect r = keepInsideScreen(c.window, 1280, 720);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}
