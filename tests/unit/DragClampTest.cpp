/*
 * Runs tables of window positions through the three functions that place a window on the primary
 * screen: one follows a drag, one brings a window back after a screen change, and one derives the
 * place from where the user left it. In every table an edge past the screen is pulled back to it
 * while the window keeps its width and height. The screens include two that don't start at (0, 0),
 * so limits must come from the screen's own edges.
 */
#include "window/DragClamp.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace window {

namespace {

// The primary screen alone, right of a 1920 x 1080 monitor, and below one.
constexpr platform::Rect kAlone{0, 0, 1920, 1080};
// Its left edge is 1920, not 0, and its right edge is 3840 although it is 1920 wide. A clamp that
// used 0 or the width as its limit would pass on kAlone and fail here.
constexpr platform::Rect kRight{1920, 0, 3840, 1080};
constexpr platform::Rect kBelow{0, 1080, 1920, 2160};

} // namespace

// The expected place is the window moved by cursor minus anchor, then clamped. In "free move"
// (100, 100) moves by (60 - 50, 70 - 50) to (110, 120). In "past the right edge" the left side
// goes to 1700 + 40 = 1740, and is pulled back to 1920 - 200 = 1720.
TEST(DragClamp, FollowsTheCursorAndHoldsTheWindowOnThePrimaryScreen)
{
    struct Case {
        const char *what;
        platform::Rect screen;
        platform::Rect window;
        // Cursor and anchor are both measured from the window's own corner, not from the screen's:
        // the same (60, 70) and (50, 50) give the same step of (10, 20) for a window at 100 and
        // for one at 2100.
        platform::Point cursor;
        platform::Point anchor;
        platform::Rect expected;
    };
    // Windows are 200 x 150 unless the case says otherwise.
    const Case cases[] = {
        {"free move", kAlone, {100, 100, 300, 250}, {60, 70}, {50, 50}, {110, 120, 310, 270}},
        {"past the left edge", kAlone, {5, 100, 205, 250}, {10, 50}, {50, 50}, {0, 100, 200, 250}},
        {"past the top edge", kAlone, {100, 5, 300, 155}, {50, 10}, {50, 50}, {100, 0, 300, 150}},
        {"past the right edge",
         kAlone,
         {1700, 100, 1900, 250},
         {90, 50},
         {50, 50},
         {1720, 100, 1920, 250}},
        {"past the bottom edge",
         kAlone,
         {100, 900, 300, 1050},
         {50, 90},
         {50, 50},
         {100, 930, 300, 1080}},
        {"past a corner", kAlone, {1, 1, 201, 151}, {-500, -500}, {50, 50}, {0, 0, 200, 150}},
        {"exactly at left and top",
         kAlone,
         {10, 10, 210, 160},
         {40, 40},
         {50, 50},
         {0, 0, 200, 150}},
        {"exactly at right and bottom",
         kAlone,
         {1710, 920, 1910, 1070},
         {60, 60},
         {50, 50},
         {1720, 930, 1920, 1080}},
        {"wider than the screen",
         kAlone,
         {0, 100, 2000, 250},
         {50, 50},
         {50, 50},
         {-80, 100, 1920, 250}},
        {"taller than the screen",
         kAlone,
         {100, 0, 300, 1200},
         {50, 50},
         {50, 50},
         {100, -120, 300, 1080}},
        {"primary on the right, free move",
         kRight,
         {2100, 100, 2300, 250},
         {60, 70},
         {50, 50},
         {2110, 120, 2310, 270}},
        {"primary on the right, past its left edge",
         kRight,
         {1925, 100, 2125, 250},
         {10, 50},
         {50, 50},
         {1920, 100, 2120, 250}},
        {"primary on the right, past its right edge",
         kRight,
         {3600, 100, 3800, 250},
         {90, 50},
         {50, 50},
         {3640, 100, 3840, 250}},
        {"primary on the right, wider than it",
         kRight,
         {1920, 100, 3920, 250},
         {50, 50},
         {50, 50},
         {1840, 100, 3840, 250}},
        {"primary below, past its top edge",
         kBelow,
         {100, 1085, 300, 1235},
         {50, 10},
         {50, 50},
         {100, 1080, 300, 1230}},
        {"primary below, past its bottom edge",
         kBelow,
         {100, 1980, 300, 2130},
         {50, 90},
         {50, 50},
         {100, 2010, 300, 2160}},
        {"primary below, taller than it",
         kBelow,
         {100, 1080, 300, 2280},
         {50, 50},
         {50, 50},
         {100, 960, 300, 2160}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Rect r = dragWindowRect(c.window, c.cursor, c.anchor, c.screen);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        // The size has to survive even when the window can't fit. The 2000 wide window ends at -80
        // to 1920: the right edge is held and the left one hangs out, rather than the window being
        // cut to 1920. Height works the same way, with -120 to 1080.
        EXPECT_EQ(r.right - r.left, c.window.right - c.window.left);
        EXPECT_EQ(r.bottom - r.top, c.window.bottom - c.window.top);
    }
}

TEST(DragClamp, AScreenChangeBringsAWindowOutsideBackAndLeavesOneInsideAlone)
{
    struct Case {
        const char *what;
        platform::Rect screen;
        platform::Rect window;
        platform::Rect expected;
    };
    // The primary screen has shrunk to 1280 x 720, or another monitor has become the primary
    // one; windows are 200 x 150.
    constexpr platform::Rect kShrunk{0, 0, 1280, 720};
    // Each axis is corrected by itself. On the 1280 x 720 screen the largest left is 1280 - 200 =
    // 1080 and the largest top is 720 - 150 = 570, so (1700, 100) becomes (1080, 100) and (1200,
    // 650) becomes (1080, 570). A window that just touches those limits stays where it is.
    const Case cases[] = {
        {"inside", kShrunk, {100, 100, 300, 250}, {100, 100, 300, 250}},
        {"touching the new corner", kShrunk, {1080, 570, 1280, 720}, {1080, 570, 1280, 720}},
        {"right of the new edge", kShrunk, {1700, 100, 1900, 250}, {1080, 100, 1280, 250}},
        {"below the new edge", kShrunk, {100, 900, 300, 1050}, {100, 570, 300, 720}},
        {"across the new corner", kShrunk, {1200, 650, 1400, 800}, {1080, 570, 1280, 720}},
        {"left of the screen", kShrunk, {-300, 100, -100, 250}, {0, 100, 200, 250}},
        {"left of a primary on the right", kRight, {100, 100, 300, 250}, {1920, 100, 2120, 250}},
        {"across a primary's left edge", kRight, {1800, 100, 2000, 250}, {1920, 100, 2120, 250}},
        {"inside a primary on the right", kRight, {2000, 100, 2200, 250}, {2000, 100, 2200, 250}},
        {"above a primary below", kBelow, {100, 100, 300, 250}, {100, 1080, 300, 1230}},
        {"inside a primary below", kBelow, {500, 1500, 700, 1650}, {500, 1500, 700, 1650}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Rect r = keepInsideScreen(c.window, c.screen);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(DragClamp, AfterEveryDisplayChangeThePetShowsAtTheUserPlaceOrAsNearAsTheScreenAllows)
{
    // A 200 x 150 pet that the user left at (1100, 600), flush with the right edge at (1720, 500),
    // or in the corner at (1720, 930); each step is the primary screen after one change of the
    // display, in the program's pixels.
    struct Step {
        const char *what;
        platform::Rect screen;
        platform::Point expected;
    };
    struct Case {
        // The top left corner the user chose. Every step starts from it again and not from the
        // step before, which is why the pet squeezed to (600, 450) on the small screen returns to
        // (1100, 600) once the screen has grown back.
        platform::Point user;
        std::vector<Step> steps;
    };
    constexpr platform::Rect kFull{0, 0, 1920, 1080};
    constexpr platform::Rect kSmall{0, 0, 800, 600};
    // 1920 x 1080 device pixels at 125 % and 150 %.
    constexpr platform::Rect kScaled125{0, 0, 1536, 864};
    // The scaled screens move the limits, not the user's place: at 125 % the largest left is 1536
    // - 200 = 1336, at 150 % it is 1280 - 200 = 1080. A top of 500 fits on both and stays, while
    // 930 comes up to 864 - 150 = 714 at 125 %.
    constexpr platform::Rect kScaled150{0, 0, 1280, 720};
    const Case cases[] = {
        {{1100, 600},
         {{"full", kFull, {1100, 600}},
          {"shrunk", kSmall, {600, 450}},
          {"grown back", kFull, {1100, 600}},
          {"another monitor primary", kRight, {1920, 600}},
          {"the first monitor primary again", kFull, {1100, 600}}}},
        {{1720, 500},
         {{"at 100 %", kFull, {1720, 500}},
          {"at 125 %", kScaled125, {1336, 500}},
          {"at 150 %", kScaled150, {1080, 500}},
          {"back at 100 %", kFull, {1720, 500}}}},
        {{1720, 930},
         {{"shrunk", kSmall, {600, 450}},
          {"at 125 %", kScaled125, {1336, 714}},
          {"full", kFull, {1720, 930}},
          {"primary below", kBelow, {1720, 1080}},
          {"full again", kFull, {1720, 930}}}},
    };
    for (const Case &c : cases) {
        for (const Step &step : c.steps) {
            // The user's place is part of the trace because step names such as "shrunk" and "full"
            // occur in more than one case.
            SCOPED_TRACE(std::to_string(c.user.x) + "," + std::to_string(c.user.y) + " " +
                         step.what);
            const platform::Rect r = placeOnScreen(c.user, 200, 150, step.screen);
            EXPECT_EQ(r.left, step.expected.x);
            EXPECT_EQ(r.top, step.expected.y);
            EXPECT_EQ(r.right - r.left, 200);
            EXPECT_EQ(r.bottom - r.top, 150);
        }
    }
}

} // namespace window
