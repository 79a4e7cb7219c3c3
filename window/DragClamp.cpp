/*
 * Works out window rectangles from its arguments alone, with no stored state. placeOnScreen builds
 * a rectangle and passes it to keepInsideScreen, which calls dragWindowRect with a zero move, so
 * the three share one clamp.
 */
#include "DragClamp.h"

namespace window {

platform::Rect dragWindowRect(const platform::Rect &window, platform::Point cursor,
                              platform::Point anchor, const platform::Rect &screen)
{
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int dx = cursor.x - anchor.x;
    const int dy = cursor.y - anchor.y;
    platform::Rect moved{window.left + dx, window.top + dy, window.right + dx, window.bottom + dy};
    if (moved.left < screen.left) {
        moved.left = screen.left;
        // Rebuilt from the width, because the right-edge test below reads this value.
        moved.right = screen.left + width;
    }
    if (moved.top < screen.top) {
        moved.top = screen.top;
        moved.bottom = screen.top + height;
    }
    // On a screen ending at 1920, a 200 wide window moved to left 1800 has right 2000, and ends at
    // 1720 to 1920.
    if (moved.right > screen.right) {
        moved.right = screen.right;
        moved.left = screen.right - width;
    }
    if (moved.bottom > screen.bottom) {
        moved.bottom = screen.bottom;
        moved.top = screen.bottom - height;
    }
    return moved;
}

platform::Rect keepInsideScreen(const platform::Rect &window, const platform::Rect &screen)
{
    return dragWindowRect(window, {0, 0}, {0, 0}, screen);
}

platform::Rect placeOnScreen(platform::Point userPlace, int width, int height,
                             const platform::Rect &screen)
{
    return keepInsideScreen({userPlace.x, userPlace.y, userPlace.x + width, userPlace.y + height},
                            screen);
}

} // namespace window
