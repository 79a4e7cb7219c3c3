#pragma once

#include "PetWindow.h"
#include "Region.h"

#include <string>

// What the program asks of the desktop besides its windows.
namespace platform {

// The primary screen's rectangle on the desktop in pixels. Other monitors may lie left of or
// above it, so its left and top edges need not be 0.
Rect primaryScreenRect();
// The primary screen's area without panels and docks.
Rect primaryWorkArea();
Point cursorPos();

// Hands a web address to the desktop's default handler; false when none would take it.
bool openUrl(const std::string &url);

} // namespace platform
