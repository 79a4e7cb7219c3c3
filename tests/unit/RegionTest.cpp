/*
 * Tests Region both as a set of pixels and as a list of rectangles in one fixed form. Small cases
 * with known answers come first, then tables that give the exact rectangles expected from
 * fromRects and xorWith. The last test builds random shapes from overlapping rectangles, from row
 * runs and from single pixels, and checks them against a plain grid of flags. expectBanded holds
 * the rules of the form, and rectsOf copies the rectangles out so that whole lists can be
 * compared.
 */
#include "platform/Region.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using platform::Rect;
using platform::Region;

namespace {

// The banded form both window systems take: sorted by top, then left; bands of one top and bottom
// that do not overlap; no two rectangles of a band touching; no band directly above another with
// the same runs.
void expectBanded(const Region &region)
{
    // A failed ASSERT leaves this helper only; the calling test goes on.
    const auto rects = region.rects();
    // Both are indexes of a band's first rectangle: `band` for the current one, `previousBand` for
    // the one before it.
    std::size_t previousBand = 0;
    std::size_t band = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect &r = rects[i];
        ASSERT_LT(r.left, r.right);
        ASSERT_LT(r.top, r.bottom);
        if (i == 0)
            continue;
        const Rect &p = rects[i - 1];
        if (r.top == p.top) {
            ASSERT_EQ(r.bottom, p.bottom);
            // Strictly greater, because `right` is exclusive: {0, 0, 2, 1} and {2, 0, 4, 1} touch
            // and must be the one rectangle {0, 0, 4, 1}.
            ASSERT_GT(r.left, p.right) << "rectangles " << i - 1 << " and " << i;
            continue;
        }
        ASSERT_GE(r.top, p.bottom);
        // The old start has to be saved before `i` replaces it.
        previousBand = band;
        band = i;
        // With a gap between them, two bands may have the same runs, as no single rectangle could
        // cover both.
        if (r.top != p.bottom)
            continue;
        // The band starting at i lies directly below the one starting at previousBand.
        std::size_t end = band;
        while (end < rects.size() && rects[end].top == r.top)
            ++end;
        // The counts are compared first, since std::equal reads as many elements from the previous
        // band as this one has. That band ends where this one starts, so its length is band -
        // previousBand.
        const bool sameRuns = end - band == band - previousBand &&
                              std::equal(rects.begin() + static_cast<std::ptrdiff_t>(band),
                                         rects.begin() + static_cast<std::ptrdiff_t>(end),
                                         rects.begin() + static_cast<std::ptrdiff_t>(previousBand),
                                         [](const Rect &a, const Rect &b) {
                                             return a.left == b.left && a.right == b.right;
                                         });
        ASSERT_FALSE(sameRuns) << "bands at " << previousBand << " and " << band;
    }
}

std::vector<Rect> rectsOf(const Region &region)
{
    return {region.rects().begin(), region.rects().end()};
}

} // namespace

TEST(Region, RectangleHoldsExactlyItsPixels)
{
    // Right and bottom are one past the end: columns 2 to 4 and rows 3 to 6 make 3 × 4 = 12
    // pixels. (4, 6) is the last one inside; (5, 3) and (2, 7) lie just outside.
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
    // A right edge left of the left edge means empty; the edges are not swapped.
    EXPECT_TRUE(Region::rectangle(4, 4, 2, 8).isEmpty());
    Region r = Region::rectangle(0, 0, 3, 3);
    // setRect drops the earlier shape even when the new rectangle has no width.
    r.setRect(1, 1, 1, 2);
    EXPECT_TRUE(r.isEmpty());
}

TEST(Region, XorWithOnePixelRemovesItAndAddsItBack)
{
    Region shape = Region::rectangle(0, 0, 4, 4);
    Region cell = Region::rectangle(0, 0, 1, 1);
    cell.setRect(2, 1, 3, 2);
    // Xor drops a pixel that both shapes have and adds one that only the argument has. The first
    // call thus leaves 16 - 1 = 15 pixels and the second brings the missing one back.
    shape.xorWith(cell);
    EXPECT_FALSE(shape.contains(2, 1));
    EXPECT_EQ(shape.area(), 15);
    shape.xorWith(cell);
    EXPECT_EQ(shape, Region::rectangle(0, 0, 4, 4));
}

TEST(Region, XorOfARegionWithItselfIsEmpty)
{
    Region shape = Region::rectangle(1, 1, 9, 3);
    // A separate object is the argument, so `shape` is not read and changed in the same call.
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
    // The two rectangles share no pixel, so xor gives their union here.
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
    // In "overlapping" the common 2 × 2 square counts once: 16 + 16 - 4 = 28.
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
            // Xor would remove a pixel that is already there, so those are skipped. In
            // "overlapping" the second square adds 12 pixels to the first 16. A degenerate
            // rectangle never enters the loops.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (!reference.contains(x, y))
                        added.xorWith(Region::rectangle(x, y, x + 1, y + 1));
            reference.xorWith(added);
        }
        EXPECT_EQ(region, reference);
    }
}

TEST(Region, FromRectsGivesTheBandedForm)
{
    struct Case {
        const char *what;
        std::vector<Rect> rects;
        std::vector<Rect> banded;
    };
    // Bands are cut at each top and bottom: the overlapping squares give cuts at 0, 2, 4 and 6,
    // and in the middle band the runs 0 to 4 and 2 to 6 join into 0 to 6. Runs must merge before
    // rows are compared, or "rows equal once touching runs merge" would keep two bands.
    const Case cases[] = {
        {"touching runs merge within a band", {{0, 0, 2, 1}, {2, 0, 4, 1}}, {{0, 0, 4, 1}}},
        {"identical rows merge into one band",
         {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 2, 2}, {4, 1, 6, 2}},
         {{0, 0, 2, 2}, {4, 0, 6, 2}}},
        {"rows equal once touching runs merge",
         {{0, 0, 1, 1}, {1, 0, 3, 1}, {0, 1, 3, 2}},
         {{0, 0, 3, 2}}},
        {"different rows stay apart", {{0, 0, 2, 1}, {0, 1, 3, 2}}, {{0, 0, 2, 1}, {0, 1, 3, 2}}},
        {"equal rows with a gap between stay apart",
         {{0, 0, 2, 1}, {0, 2, 2, 3}},
         {{0, 0, 2, 1}, {0, 2, 2, 3}}},
        {"overlapping rectangles cut into bands",
         {{0, 0, 4, 4}, {2, 2, 6, 6}},
         {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
        {"a rectangle inside another", {{0, 0, 5, 5}, {1, 1, 2, 2}}, {{0, 0, 5, 5}}},
        {"unsorted", {{0, 5, 1, 6}, {0, 0, 1, 1}}, {{0, 0, 1, 1}, {0, 5, 1, 6}}},
        {"degenerate ones are left out", {{3, 3, 3, 9}, {0, 0, 1, 1}}, {{0, 0, 1, 1}}},
        {"negative coordinates", {{-4, -2, -1, 0}, {-1, -2, 3, 0}}, {{-4, -2, 3, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Region region = Region::fromRects(c.rects);
        EXPECT_EQ(rectsOf(region), c.banded);
        EXPECT_EQ(region.rectCount(), static_cast<int>(c.banded.size()));
    }
}

TEST(Region, XorGivesTheBandedForm)
{
    struct Case {
        const char *what;
        Region a;
        Region b;
        std::vector<Rect> banded;
    };
    // A 3 × 3 square without its centre. Its first and last bands have the same runs but do not
    // meet, so they stay apart.
    const Region hole = Region::fromRects(
        std::vector<Rect>{{0, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {0, 2, 3, 3}});
    // In "overlapping corners" the shared pixel (1, 1) drops out, which splits row 1 into two
    // runs.
    const Case cases[] = {
        {"side by side, touching",
         Region::rectangle(0, 0, 2, 2),
         Region::rectangle(2, 0, 4, 2),
         {{0, 0, 4, 2}}},
        {"one above the other, touching",
         Region::rectangle(0, 0, 2, 1),
         Region::rectangle(0, 1, 2, 2),
         {{0, 0, 2, 2}}},
        {"a hole cut out", Region::rectangle(0, 0, 3, 3), Region::rectangle(1, 1, 2, 2),
         rectsOf(hole)},
        {"a hole filled again", hole, Region::rectangle(1, 1, 2, 2), {{0, 0, 3, 3}}},
        {"overlapping corners",
         Region::rectangle(0, 0, 2, 2),
         Region::rectangle(1, 1, 3, 3),
         {{0, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {1, 2, 3, 3}}},
        {"apart",
         Region::rectangle(5, 5, 6, 6),
         Region::rectangle(-2, -2, -1, -1),
         {{-2, -2, -1, -1}, {5, 5, 6, 6}}},
        {"with nothing", hole, Region(), rectsOf(hole)},
        {"with itself", hole, hole, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // xorWith changes its own object, so each order starts from a copy. Both must give the
        // same rectangles in the same order.
        Region ab = c.a;
        ab.xorWith(c.b);
        Region ba = c.b;
        ba.xorWith(c.a);
        EXPECT_EQ(rectsOf(ab), c.banded);
        EXPECT_EQ(rectsOf(ba), c.banded);
    }
}

TEST(Region, RegionsOfTheSamePixelsAreEqualHoweverBuilt)
{
    std::mt19937 random(7);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    constexpr int kSide = 12;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Overlapping rectangles, some touching, some off the grid's origin.
        std::vector<Rect> rects;
        for (int n = pick(0, 6); n > 0; --n) {
            const int left = pick(-2, kSide - 1);
            const int top = pick(-2, kSide - 1);
            rects.push_back({left, top, left + pick(1, 6), top + pick(1, 6)});
        }
        // The index is the coordinate plus 2. A left edge is at most 11 and a right edge at most
        // 17, so the last covered coordinate is 16, at index 18 of 22.
        bool covered[kSide + 10][kSide + 10] = {};
        for (const Rect &r : rects)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    covered[y + 2][x + 2] = true;

        const Region united = Region::fromRects(rects);
        // Row by row, one rectangle per run, as a mask is built.
        std::vector<Rect> runs;
        // Pixel by pixel, in a shuffled order.
        std::vector<Rect> pixels;
        std::int64_t area = 0;
        for (int y = -2; y < kSide + 6; ++y) {
            for (int x = -2; x < kSide + 6; ++x) {
                if (!covered[y + 2][x + 2])
                    continue;
                ++area;
                pixels.push_back({x, y, x + 1, y + 1});
                // A covered left neighbour means that the last run is still open and grows by one
                // pixel. At x = -2 the index x + 1 would be negative, hence the first condition.
                if (x > -2 && covered[y + 2][x + 1])
                    runs.back().right = x + 1;
                else
                    runs.push_back({x, y, x + 1, y + 1});
            }
        }
        // The pixels are distinct, so each xor below adds one. The shuffle makes them join up in
        // varied order, with holes and separate pieces in between.
        std::shuffle(pixels.begin(), pixels.end(), random);
        Region byPixels;
        for (const Rect &p : pixels)
            byPixels.xorWith(Region::rectangle(p.left, p.top, p.right, p.bottom));
        const Region byRuns = Region::fromRects(runs);

        expectBanded(united);
        EXPECT_EQ(united, byRuns);
        EXPECT_EQ(united, byPixels);
        // Compares the lists too: the rectangles must depend on the pixels alone, not on how they
        // were added.
        EXPECT_EQ(rectsOf(united), rectsOf(byPixels));
        EXPECT_EQ(united.area(), area);
        // The loops go one pixel past the scanned area on each side. For -3 the comparisons stop
        // the && before `covered` is read at index -1.
        for (int y = -3; y < kSide + 7; ++y)
            for (int x = -3; x < kSide + 7; ++x)
                ASSERT_EQ(united.contains(x, y), x >= -2 && y >= -2 && covered[y + 2][x + 2])
                    << x << "," << y;
        if (!rects.empty()) {
            // Each random rectangle is at least 1 × 1, so the union's box is the box around all of
            // them. An empty list has no front() to start from and is checked separately.
            Rect box = rects.front();
            for (const Rect &r : rects)
                box = {std::min(box.left, r.left), std::min(box.top, r.top),
                       std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
            EXPECT_EQ(united.boundingRect(), box);
        } else {
            EXPECT_TRUE(united.isEmpty());
        }
    }
}
