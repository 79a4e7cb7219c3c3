#include "animation/FrameMask.h"

#include "FakeImage.h"
#include "animation/FrameSet.h"

#include <gtest/gtest.h>
#include <random>

using platform::Region;

namespace {

// The mask as first defined: the whole rectangle, then one exclusive or per key-coloured pixel,
// column by column.
Region naiveMask(const QImage &frame, std::uint32_t key)
{
    Region mask = Region::rectangle(0, 0, frame.width(), frame.height());
    Region cell = Region::rectangle(0, 0, 1, 1);
    const QImage straight = frame.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < frame.width(); ++x) {
        for (int y = 0; y < frame.height(); ++y) {
            if (straight.pixel(x, y) == key) {
                cell.setRect(x, y, x + 1, y + 1);
                mask.xorWith(cell);
            }
        }
    }
    return mask;
}

QImage picture(int width, int height, std::initializer_list<std::uint32_t> pixels)
{
    QImage image(width, height, QImage::Format_ARGB32);
    auto it = pixels.begin();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, *it++);
    return image;
}

constexpr std::uint32_t K = 0xFF00FF00;
constexpr std::uint32_t O = 0xFF123456;

} // namespace

TEST(FrameMask, RunsEqualThePixelByPixelDefinitionOnRandomPictures)
{
    std::mt19937 random(2024);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        const int width = pick(1, 17);
        const int height = pick(1, 13);
        const bool premultiplied = round % 2 == 1;
        // Few colours, so runs of every length appear: a key, the key with another alpha, an
        // opaque colour and transparent. A key read from a frame is 0 when transparent, and
        // premultiplied frames come from GIFs, whose pixels are opaque or transparent.
        const int alpha = premultiplied ? 255 * pick(0, 1) : pick(0, 255);
        const std::uint32_t key = alpha == 0 ? 0u : qRgba(0, 255, 0, alpha);
        const std::uint32_t colours[] = {key, (key & 0x00FFFFFFu) | 0x80000000u, O, 0u};
        QImage frame(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.setPixel(x, y, colours[pick(0, 3)]);
        if (premultiplied)
            frame.convertTo(QImage::Format_ARGB32_Premultiplied);
        SCOPED_TRACE("round " + std::to_string(round));
        const FrameMask mask = buildFrameMask(frame, key);
        EXPECT_EQ(mask, naiveMask(frame, key));
        const platform::Rect box = mask.boundingRect();
        if (!mask.isEmpty()) {
            EXPECT_GE(box.left, 0);
            EXPECT_GE(box.top, 0);
            EXPECT_LE(box.right, width);
            EXPECT_LE(box.bottom, height);
        }
    }
}

TEST(FrameMask, PartlyTransparentKeyIsComparedAsAStraightColour)
{
    const std::uint32_t key = qRgba(200, 100, 50, 128);
    const QImage straight = picture(3, 1, {key, qRgba(200, 100, 50, 129), O});
    const FrameMask mask = buildFrameMask(straight, key);
    EXPECT_EQ(mask, Region::rectangle(1, 0, 3, 1));
    // Premultiplied, the colours read back as Qt unpremultiplies them.
    const QImage premultiplied = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t readBack = premultiplied.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
    EXPECT_EQ(buildFrameMask(premultiplied, readBack), naiveMask(premultiplied, readBack));
    EXPECT_FALSE(buildFrameMask(premultiplied, readBack).contains(0, 0));
}

TEST(FrameMask, SmallCases)
{
    struct Case {
        const char *what;
        QImage frame;
        Region expected;
    };
    const Case cases[] = {
        {"no key pixel: the whole rectangle", picture(3, 2, {O, O, O, O, O, O}),
         Region::rectangle(0, 0, 3, 2)},
        {"only key pixels: empty", picture(2, 2, {K, K, K, K}), Region()},
        {"diagonal 2x2", picture(2, 2, {K, O, O, K}),
         [] {
             Region r = Region::rectangle(1, 0, 2, 1);
             r.xorWith(Region::rectangle(0, 1, 1, 2));
             return r;
         }()},
        {"same colour, other alpha stays", picture(2, 1, {K, K & 0xFEFFFFFFu}),
         Region::rectangle(1, 0, 2, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buildFrameMask(c.frame, K), c.expected);
    }
}

TEST(FrameMask, RowsWithTheSameRunsShareRectangles)
{
    QImage frame(10, 10, QImage::Format_ARGB32);
    frame.fill(O);
    for (int y = 3; y < 7; ++y)
        for (int x = 3; x < 7; ++x)
            frame.setPixel(x, y, K);
    const FrameMask mask = buildFrameMask(frame, K);
    EXPECT_EQ(mask, naiveMask(frame, K));
    EXPECT_EQ(mask.rectCount(), 4); // above, left and right of the hole, below
}

TEST(FrameMasks, EachFrameIsCutWithTheOneKeyColour)
{
    auto image = std::make_unique<FakeImage>(
        std::vector<QImage>{picture(2, 1, {K, O}), picture(2, 1, {O, K}), picture(2, 1, {O, O})});
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const auto masks = buildFrameMasks(frames, [] { return false; });
    ASSERT_TRUE(masks);
    ASSERT_EQ(masks->size(), 3u);
    EXPECT_EQ((*masks)[0], Region::rectangle(1, 0, 2, 1));
    EXPECT_EQ((*masks)[1], Region::rectangle(0, 0, 1, 1));
    EXPECT_EQ((*masks)[2], Region::rectangle(0, 0, 2, 1));
}

TEST(FrameMasks, AFrameThatCannotBeSelectedGetsTheShapeOfTheActiveOne)
{
    auto image = std::make_unique<FakeImage>(
        std::vector<QImage>{picture(2, 1, {K, O}), picture(2, 1, {O, K}), picture(2, 1, {O, O})});
    image->refusedFrames = {1};
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const auto masks = buildFrameMasks(frames, {});
    ASSERT_TRUE(masks);
    EXPECT_EQ((*masks)[1], (*masks)[0]);
    EXPECT_EQ((*masks)[2], Region::rectangle(0, 0, 2, 1));
}

TEST(FrameMask, PastTheRectangleCapTheFrameShowsItsFullRectangle)
{
    // A checkerboard needs one rectangle per non-key pixel: 32 on 8 x 8.
    QImage frame(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            frame.setPixel(x, y, (x + y) % 2 == 0 ? K : O);
    EXPECT_EQ(buildFrameMask(frame, K, 32), naiveMask(frame, K));
    EXPECT_EQ(buildFrameMask(frame, K, 31), Region::rectangle(0, 0, 8, 8));
}

TEST(FrameMasks, AStopIsSeenBetweenTheRowsOfOneFrame)
{
    QImage tall(1, 1000, QImage::Format_ARGB32);
    tall.fill(O);
    auto image = std::make_unique<FakeImage>(std::vector<QImage>{tall});
    FakeImage &fake = *image;
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    int askedAfterSelection = 0;
    const auto masks = buildFrameMasks(
        frames, [&] { return !fake.selections.empty() && ++askedAfterSelection == 10; });
    EXPECT_FALSE(masks.has_value());
    EXPECT_EQ(askedAfterSelection, 10);
}

TEST(FrameMasks, StopRequestEndsTheBuildBetweenFrames)
{
    auto image = std::make_unique<FakeImage>(std::vector<QImage>(5, picture(1, 1, {O})));
    FakeImage &fake = *image;
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    const auto masks = buildFrameMasks(frames, [&] { return fake.selections.size() == 2; });
    EXPECT_FALSE(masks.has_value());
    EXPECT_EQ(fake.selections, (std::vector<std::uint32_t>{0, 1}));
}

TEST(FrameMasks, EmptyPictureGivesEmptyMasksAndReadsNoPixel)
{
    for (const auto &[width, height] : {std::pair{0u, 4u}, {4u, 0u}}) {
        auto image =
            std::make_unique<FakeImage>(std::vector<QImage>(2, picture(1, 1, {O})), width, height);
        FakeImage &fake = *image;
        FrameSet frames(std::move(image));
        frames.readSize();
        frames.countFrames();
        const auto masks = buildFrameMasks(frames, {});
        ASSERT_TRUE(masks);
        ASSERT_EQ(masks->size(), 2u);
        EXPECT_TRUE((*masks)[0].isEmpty());
        EXPECT_TRUE((*masks)[1].isEmpty());
        EXPECT_EQ(fake.frameReads, 0);
        EXPECT_EQ(fake.pixelReads, 0);
    }
}

TEST(FrameMasks, NoFramesNoMasks)
{
    FrameSet frames(std::make_unique<FakeImage>(std::vector<QImage>{}, 3, 3));
    frames.readSize();
    frames.countFrames();
    const auto masks = buildFrameMasks(frames, {});
    ASSERT_TRUE(masks);
    EXPECT_TRUE(masks->empty());
}
