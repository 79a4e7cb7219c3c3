#pragma once

#include "platform/PetWindow.h"

#include <windows.h>

namespace platform {

// The pet window's handle, for the code that opens menus and dialogs over it.
HWND windowHandle(const PetWindow &window);

} // namespace platform
