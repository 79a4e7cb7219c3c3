#pragma once

#include <windows.h>

namespace platform {

class Icon;
class PetWindow;

// The window system's handles behind the core's types, for the backend code that passes them to
// Win32 calls. The backend files that make an Icon and a PetWindow define them.

// The icon's handle; null for a null icon. The Icon keeps it alive.
HICON iconHandle(const Icon &icon);
// The pet window's handle, the owner of the dialogs opened over it.
HWND windowHandle(const PetWindow &window);

} // namespace platform
