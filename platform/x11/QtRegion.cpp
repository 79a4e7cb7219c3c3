#include "QtRegion.h"

#include <vector>

namespace platform {

QRegion toQRegion(const Region &region)
{
    // A Region is banded as the toolkit keeps its own regions, so its rectangles are taken as
    // they are instead of being united one by one.
    std::vector<QRect> rects;
    rects.reserve(region.rects().size());
    for (const Rect &r : region.rects())
        rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    QRegion converted;
    converted.setRects(rects.data(), static_cast<int>(rects.size()));
    return converted;
}

} // namespace platform
