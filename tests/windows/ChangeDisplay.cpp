// Changes the primary display's resolution as a user does in the display settings, through
// ChangeDisplaySettingsExW, so that every top-level window hears WM_DISPLAYCHANGE:
//     change_display.exe WIDTH HEIGHT
// Exits with 0 once the system took the mode, 1 when it refused it, 2 on bad arguments.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 2;
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    mode.dmPelsHeight = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    if (mode.dmPelsWidth == 0 || mode.dmPelsHeight == 0)
        return 2;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL
               ? 0
               : 1;
}
