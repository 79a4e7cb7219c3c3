#include "DevicePixels.h"

#include <algorithm>
#include <cmath>

namespace platform {

int toDevicePixels(int logical, double ratio)
{
    return ratio == 1.0 ? logical : static_cast<int>(std::lround(logical * ratio));
}

Rect toDevicePixels(const Rect &logical, double ratio)
{
    return {toDevicePixels(logical.left, ratio), toDevicePixels(logical.top, ratio),
            toDevicePixels(logical.right, ratio), toDevicePixels(logical.bottom, ratio)};
}

Region toDevicePixels(const Region &logical, double ratio)
{
    if (ratio == 1.0)
        return logical;
    std::vector<Rect> rects;
    rects.reserve(logical.rects().size());
    for (const Rect &r : logical.rects()) {
        const Rect device = toDevicePixels(r, ratio);
        // Below a ratio of 1 a rectangle may shrink to no pixel at all.
        if (device.right > device.left && device.bottom > device.top)
            rects.push_back(device);
    }
    return Region::fromRects(rects);
}

int toLogicalPixel(int device, double ratio)
{
    if (ratio == 1.0)
        return device;
    // The estimate is off by at most one either way; the edges decide.
    int logical = static_cast<int>(std::floor(device / ratio));
    while (toDevicePixels(logical, ratio) > device)
        --logical;
    while (toDevicePixels(logical + 1, ratio) <= device)
        ++logical;
    return logical;
}

Rect toLogicalPixels(const Rect &device, double ratio)
{
    // An edge is the first pixel of what lies after it.
    return {toLogicalPixel(device.left, ratio), toLogicalPixel(device.top, ratio),
            toLogicalPixel(device.right, ratio), toLogicalPixel(device.bottom, ratio)};
}

std::vector<int> logicalPixelOfEach(int logical, double ratio)
{
    std::vector<int> map(static_cast<std::size_t>(std::max(0, toDevicePixels(logical, ratio))));
    for (int l = 0; l < logical; ++l)
        std::fill(map.begin() + toDevicePixels(l, ratio),
                  map.begin() + toDevicePixels(l + 1, ratio), l);
    return map;
}

} // namespace platform
