#include "Placement.h"

namespace animation {

Placement initialPlacement(std::int32_t savedX, std::int32_t savedY, int width, int height,
                           const platform::Rect &screen)
{
    if (savedX < 0 || savedY < 0)
        return {screen.right - width, screen.top + (screen.bottom - screen.top) / 2};

    // The saved position comes from a file, so it may be near the 32-bit limit: add in 64 bits.
    Placement placement{savedX, savedY};
    if (std::int64_t{savedX} + width > screen.right)
        placement.x = screen.right - width;
    if (std::int64_t{savedY} + height > screen.bottom)
        placement.y = screen.bottom - height;
    return placement;
}

} // namespace animation
