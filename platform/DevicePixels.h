#pragma once

#include "Region.h"

#include <vector>

// The program works in pixels of its own, which a scaled screen shows as `ratio` device pixels
// each. Every backend maps them by one rule, so a window, its outline and its pixels agree at any
// ratio: a logical edge at x lies at round(x * ratio), as the toolkits place and size windows.
namespace platform {

int toDevicePixels(int logical, double ratio);
Rect toDevicePixels(const Rect &logical, double ratio);
// Each rectangle keeps its place in the bands for ratios of 1 and above, so the result is banded
// as the source is.
Region toDevicePixels(const Region &logical, double ratio);

// The logical pixel that holds device pixel `device`: the one whose device pixels, from its left
// edge to the next one's, contain it. Negative positions (left of or above an origin) too.
int toLogicalPixel(int device, double ratio);
// A rectangle of whole device pixels back in logical ones, edge by edge.
Rect toLogicalPixels(const Rect &device, double ratio);

// For each device pixel along a side of `logical` pixels, the logical pixel it shows.
std::vector<int> logicalPixelOfEach(int logical, double ratio);

} // namespace platform
