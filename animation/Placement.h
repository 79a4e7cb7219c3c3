#pragma once

#include "AnimationWindow.h"

#include <cstdint>

struct Placement {
    int x = 0;
    int y = 0;
};

// Where a W x H picture opens: the saved position, pulled back inside the screen's right and
// bottom edges, or with no saved position (x or y negative) against the right edge at half
// height.
Placement initialPlacement(std::int32_t savedX, std::int32_t savedY, int width, int height,
                           ScreenSize screen);
