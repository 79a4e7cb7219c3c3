#pragma once

#include "platform/Region.h"

#include <cstdint>

namespace animation {

struct Placement {
    int x = 0;
    int y = 0;
};

// Where a W x H picture opens on a desktop whose primary screen is `screen`: the saved position,
// pulled back inside the primary screen's right and bottom edges, or with no saved position (x or
// y negative) against its right edge at half its height. Nothing holds a saved position at the
// left and top edges, so one on a monitor left of or above the primary screen stays where the
// user left the pet.
Placement initialPlacement(std::int32_t savedX, std::int32_t savedY, int width, int height,
                           const platform::Rect &screen);

} // namespace animation
