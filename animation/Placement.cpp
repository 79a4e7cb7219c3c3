#include "Placement.h"

Placement initialPlacement(std::int32_t savedX, std::int32_t savedY, int width, int height,
                           ScreenSize screen)
{
    if (savedX < 0 || savedY < 0)
        return {screen.width - width, screen.height / 2};

    // The saved position comes from a file, so it may be near the 32-bit limit: add in 64 bits.
    Placement placement{savedX, savedY};
    if (std::int64_t{savedX} + width > screen.width)
        placement.x = screen.width - width;
    if (std::int64_t{savedY} + height > screen.height)
        placement.y = screen.height - height;
    return placement;
}
