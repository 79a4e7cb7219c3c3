#pragma once

#include "PetWindow.h"
#include "Region.h"

#include <string>

class QIcon;

// What the program asks of the desktop besides its windows.
namespace platform {

// The primary screen's width and height in pixels.
struct Size {
    int width = 0;
    int height = 0;
};
Size primaryScreenSize();
// The primary screen's area without panels and docks.
Rect primaryWorkArea();
Point cursorPos();

// Hands a web address to the desktop's default handler; false when none would take it.
bool openUrl(const std::string &url);

// The application icon in every size it is drawn at.
QIcon applicationIcon();

} // namespace platform
