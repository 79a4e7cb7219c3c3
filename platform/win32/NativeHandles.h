#pragma once

#include <windows.h>

namespace platform {

class Icon;
class PetWindow;

// The window system's handles behind the core's types, for the backend code that passes them to
// Win32 calls. The backend files that make an Icon and a PetWindow define them.

// The icon's handle at the small size the notification area draws; null for a null icon. The
// Icon owns it.
HICON smallIconHandle(const Icon &icon);
// The pet window's handle, the owner of the dialogs opened over it.
HWND windowHandle(const PetWindow &window);

} // namespace platform
