#include "platform/Region.h"

#include <gtest/gtest.h>
#include <vector>

using platform::Rect;
using platform::Region;

TEST(Region, RectangleHoldsExactlyItsPixels)
{
    const Region r = Region::rectangle(2, 3, 5, 7);
    EXPECT_EQ(r.area(), 12);
    EXPECT_EQ(r.rectCount(), 1);
    EXPECT_TRUE(r.contains(2, 3));
    EXPECT_TRUE(r.contains(4, 6));
    EXPECT_FALSE(r.contains(5, 3));
    EXPECT_FALSE(r.contains(2, 7));
    const Rect box = r.boundingRect();
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 7);
}

TEST(Region, DegenerateRectanglesAreEmpty)
{
    EXPECT_TRUE(Region().isEmpty());
    EXPECT_TRUE(Region::rectangle(0, 0, 0, 5).isEmpty());
    EXPECT_TRUE(Region::rectangle(4, 4, 2, 8).isEmpty());
    Region r = Region::rectangle(0, 0, 3, 3);
    r.setRect(1, 1, 1, 2);
    EXPECT_TRUE(r.isEmpty());
}

TEST(Region, XorWithOnePixelRemovesItAndAddsItBack)
{
    Region shape = Region::rectangle(0, 0, 4, 4);
    Region cell = Region::rectangle(0, 0, 1, 1);
    cell.setRect(2, 1, 3, 2);
    shape.xorWith(cell);
    EXPECT_FALSE(shape.contains(2, 1));
    EXPECT_EQ(shape.area(), 15);
    shape.xorWith(cell);
    EXPECT_EQ(shape, Region::rectangle(0, 0, 4, 4));
}

TEST(Region, XorOfARegionWithItselfIsEmpty)
{
    Region shape = Region::rectangle(1, 1, 9, 3);
    const Region same = shape;
    shape.xorWith(same);
    EXPECT_TRUE(shape.isEmpty());
}

TEST(Region, CopyFromReplacesTheWholeShape)
{
    Region target = Region::rectangle(0, 0, 10, 10);
    const Region source = Region::rectangle(3, 3, 4, 5);
    target.copyFrom(source);
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.area(), 2);
}

TEST(Region, EqualityIgnoresHowThePixelsAreBanded)
{
    // The same L shape as two rows of runs and as a union of two rectangles.
    const std::vector<Rect> rows = {{0, 0, 3, 1}, {0, 1, 1, 2}};
    Region byRows = Region::fromRects(rows);
    Region byUnion = Region::rectangle(0, 0, 1, 2);
    byUnion.xorWith(Region::rectangle(1, 0, 3, 1));
    EXPECT_EQ(byRows, byUnion);
    EXPECT_FALSE(byRows == Region::rectangle(0, 0, 3, 2));
}

TEST(Region, FromRectsAcceptsBandedAndUnbandedInput)
{
    struct Case {
        const char *what;
        std::vector<Rect> rects;
        std::int64_t area;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"two runs in one band", {{0, 0, 2, 1}, {4, 0, 6, 1}}, 4},
        {"two bands", {{0, 0, 2, 2}, {1, 2, 3, 3}}, 6},
        {"overlapping", {{0, 0, 4, 4}, {2, 2, 6, 6}}, 28},
        {"touching runs", {{0, 0, 2, 1}, {2, 0, 4, 1}}, 4},
        {"unsorted", {{0, 5, 1, 6}, {0, 0, 1, 1}}, 2},
        {"degenerate", {{3, 3, 3, 9}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Region region = Region::fromRects(c.rects);
        EXPECT_EQ(region.area(), c.area);
        Region reference;
        for (const Rect &r : c.rects) {
            // A union built from xor alone: add only the pixels not there yet.
            Region added;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (!reference.contains(x, y))
                        added.xorWith(Region::rectangle(x, y, x + 1, y + 1));
            reference.xorWith(added);
        }
        EXPECT_EQ(region, reference);
    }
}
