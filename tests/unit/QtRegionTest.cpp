/*
 * Converts regions to QRegion and compares each with a union that Qt builds from the same
 * rectangles, then rectangle by rectangle in order.
 */
#include "platform/x11/QtRegion.h"

#include <gtest/gtest.h>
#include <vector>

using platform::Rect;
using platform::Region;

TEST(QtRegion, TheToolkitRegionHoldsTheSamePixelsInTheSameRectangles)
{
    struct Case {
        const char *what;
        Region region;
    };
    const Case cases[] = {
        {"empty", Region()},
        {"one rectangle", Region::rectangle(2, 3, 5, 7)},
        {"a ring",
         [] {
             // Cutting the hole leaves four rectangles in three bands, the middle band having two.
             Region ring = Region::rectangle(-1, 0, 4, 4);
             ring.xorWith(Region::rectangle(1, 1, 2, 3));
             return ring;
         }()},
        {"runs in two bands",
         Region::fromRects(std::vector<Rect>{{0, 0, 2, 2}, {5, 0, 6, 2}, {1, 2, 9, 3}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRegion converted = platform::toQRegion(c.region);
        QRegion united;
        for (const Rect &r : c.region.rects())
            united += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        EXPECT_EQ(converted, united);
        // Stops the test on a mismatch, since the loop below uses the position in one list as an
        // index into the other.
        ASSERT_EQ(converted.rectCount(), c.region.rectCount());
        int i = 0;
        for (const QRect &q : converted) {
            const Rect &r = c.region.rects()[static_cast<std::size_t>(i++)];
            EXPECT_EQ(q, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
    }
}
