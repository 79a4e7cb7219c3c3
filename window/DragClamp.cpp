#include "DragClamp.h"

platform::Rect dragWindowRect(const platform::Rect &window, platform::Point cursor,
                              platform::Point anchor, int screenWidth, int screenHeight)
{
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int dx = cursor.x - anchor.x;
    const int dy = cursor.y - anchor.y;
    platform::Rect moved{window.left + dx, window.top + dy, window.right + dx, window.bottom + dy};
    if (moved.left < 0) {
        moved.left = 0;
        moved.right = width;
    }
    if (moved.top < 0) {
        moved.top = 0;
        moved.bottom = height;
    }
    if (moved.right > screenWidth) {
        moved.right = screenWidth;
        moved.left = screenWidth - width;
    }
    if (moved.bottom > screenHeight) {
        moved.bottom = screenHeight;
        moved.top = screenHeight - height;
    }
    return moved;
}

platform::Rect keepInsideScreen(const platform::Rect &window, int screenWidth, int screenHeight)
{
    return dragWindowRect(window, {0, 0}, {0, 0}, screenWidth, screenHeight);
}
