#include "platform/win32/ForeignMoveGuard.h"

#include <gtest/gtest.h>

namespace {

using platform::Placing;
using platform::Rect;
using platform::win32::ForeignMove;

constexpr Rect kPrimary{0, 0, 1920, 1080};

} // namespace

// A move the program did not make is undone only when it would put back a window the user left
// on the primary screen, once, and never once the display has changed: the system's rescue, or
// the program's own after a change, must stand.
TEST(ForeignMoveGuard, UndoesOnlyAFirstMoveAwayFromTheUserPlaceOnThePrimaryScreen)
{
    struct Case {
        const char *what;
        ForeignMove move;
        bool undone;
    };
    const Case cases[] = {
        {"Wine's late configure event", {{100, 100, 300, 250}, kPrimary}, true},
        {"flush with the primary screen's corner", {{1720, 930, 1920, 1080}, kPrimary}, true},
        {"a second move of the same placement",
         {{100, 100, 300, 250}, kPrimary, Placing::UserPlace, false, true},
         false},
        {"after a change of the display",
         {{100, 100, 300, 250}, kPrimary, Placing::UserPlace, true, false},
         false},
        {"back to where a rescue put the pet",
         {{600, 450, 800, 600}, {0, 0, 800, 600}, Placing::ForDisplay, false, false},
         false},
        {"back off a screen that shrank under the pet",
         {{1720, 500, 1920, 650}, {0, 0, 800, 600}},
         false},
        {"back off the screen at a higher scale",
         {{1720, 500, 1920, 650}, {0, 0, 1536, 864}},
         false},
        {"back across the primary screen's edge", {{1800, 100, 2000, 250}, kPrimary}, false},
        {"back to a monitor left of the primary one", {{-500, 100, -300, 250}, kPrimary}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::win32::undoForeignMove(c.move), c.undone);
    }
}
