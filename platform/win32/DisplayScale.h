#pragma once

#include "platform/DevicePixels.h"
#include "platform/PetWindow.h"

#include <windows.h>

namespace platform::win32 {

// The screen's dots per inch as Windows before 10 1607 gives it, through the screen's device
// context; the default when there is none.
inline UINT deviceContextDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The screen's dots per inch for a program that scales itself. GetDpiForSystem came with Windows
// 10 1607; looked up when the program runs rather than imported, it lets the program start on
// Windows 7 and 8 too, which give the same figure through the screen's device context.
inline UINT systemDpi()
{
    using GetDpiForSystemCall = UINT(WINAPI *)();
    // Through the one function pointer type that every other may be cast to and from.
    static const auto getDpiForSystem =
        reinterpret_cast<GetDpiForSystemCall>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    if (getDpiForSystem != nullptr)
        return getDpiForSystem();
    return deviceContextDpi();
}

// The primary monitor's dpi as the system gives it now (GetDpiForMonitor, Windows 8.1 and later,
// looked up as GetDpiForSystem is); the system's otherwise. The pet follows the scale the user set
// for the primary monitor, whichever monitor it stands on, so that dragging it across monitors
// never resizes it.
inline UINT primaryMonitorDpi()
{
    // MDT_EFFECTIVE_DPI; shcore.dll is not loaded by the program otherwise.
    constexpr int kEffectiveDpi = 0;
    using GetDpiForMonitorCall = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpiForMonitor = [] {
        const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore == nullptr
                   ? nullptr
                   : reinterpret_cast<GetDpiForMonitorCall>(
                         reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    UINT dpiX = 0;
    UINT dpiY = 0;
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (getDpiForMonitor != nullptr && primary != nullptr &&
        SUCCEEDED(getDpiForMonitor(primary, kEffectiveDpi, &dpiX, &dpiY)) && dpiX != 0)
        return dpiX;
    return systemDpi();
}

// The device pixels to one of the program's pixels: the scale the user set for the primary
// monitor, as the system reports it to a program that scales itself, at the start and after each
// change of it (useDpi).
// Positions, sizes and pictures are the program's own pixels, as on a scaled Linux screen, so the
// pet shows at the size the user's setting gives everything else and its pixels stay sharp.
inline double &currentScale()
{
    static double scale = static_cast<double>(primaryMonitorDpi()) / USER_DEFAULT_SCREEN_DPI;
    return scale;
}

inline double displayScale()
{
    return currentScale();
}

// Takes `dpi` as the screen's from now on, as a scale change tells it (WM_DPICHANGED); true when
// the scale is a new one, which the pet window's size, outline and pixels must follow. A dpi of
// 0 is no figure and is ignored. UI thread only.
inline bool useDpi(UINT dpi)
{
    if (dpi == 0)
        return false;
    const double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    if (scale == currentScale())
        return false;
    currentScale() = scale;
    return true;
}

inline Point toLogical(POINT device)
{
    return {toLogicalPixel(device.x, displayScale()), toLogicalPixel(device.y, displayScale())};
}

inline POINT toDevice(Point logical)
{
    return {toDevicePixels(logical.x, displayScale()), toDevicePixels(logical.y, displayScale())};
}

inline Rect toLogical(const RECT &device)
{
    return toLogicalPixels(Rect{device.left, device.top, device.right, device.bottom},
                           displayScale());
}

} // namespace platform::win32
