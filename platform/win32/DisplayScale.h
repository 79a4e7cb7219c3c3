#pragma once

#include "platform/DevicePixels.h"
#include "platform/PetWindow.h"

#include <windows.h>

namespace platform::win32 {

// The device pixels to one of the program's pixels: the scale the user set for the primary
// monitor when the session started, as the system reports it to a program that scales itself.
// Positions, sizes and pictures are the program's own pixels, as on a scaled Linux screen, so the
// pet shows at the size the user's setting gives everything else and its pixels stay sharp.
inline double displayScale()
{
    static const double scale = static_cast<double>(GetDpiForSystem()) / USER_DEFAULT_SCREEN_DPI;
    return scale;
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
