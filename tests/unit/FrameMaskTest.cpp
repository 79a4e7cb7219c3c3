/*
 * Checks the masks that buildFrameMask and buildFrameMasks cut from frames by a key colour,
 * against a slow reference and against rectangles worked out by hand. The reference, naiveMask,
 * straightens premultiplied pixels before comparing them, since the key is a straight colour. The
 * tests of several frames hand a FakeImage to a FrameSet, then call readSize, countFrames and,
 * where the key matters, readKeyColour before they build. Some keep a reference to the fake to see
 * which frames were selected or whether pixels were read.
 */
#include "animation/FrameMask.h"

#include "FakeImage.h"
#include "animation/FrameSet.h"

#include <gtest/gtest.h>
#include <random>

namespace animation {

using platform::Region;

namespace {

std::uint32_t argb(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return alpha << 24 | red << 16 | green << 8 | blue;
}

std::uint32_t channel(std::uint32_t value, int shift)
{
    return (value >> shift) & 0xFFu;
}

// Each colour channel times alpha, rounded, as premultiplied frames store it.
std::uint32_t premultiplied(std::uint32_t straight)
{
    const std::uint32_t alpha = straight >> 24;
    const auto times = [&](int shift) {
        // Adding 127 before the division rounds to the nearest value: 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100.
        return (channel(straight, shift) * alpha + 127) / 255;
    };
    return argb(alpha, times(16), times(8), times(0));
}

// The nearest straight colour to a premultiplied one.
std::uint32_t straightened(std::uint32_t stored)
{
    const std::uint32_t alpha = stored >> 24;
    // A transparent pixel has lost its colour and would divide by zero, so it becomes 0, the same
    // value a transparent key has.
    if (alpha == 0)
        return 0;
    const auto divided = [&](int shift) {
        // Half of alpha is added to round, and the cap keeps a channel stored larger than its
        // alpha from spilling into the next byte. The trip is not exact: 200 at alpha 128 is
        // stored as 100 and comes back as (25500 + 64) / 128 = 199.
        return std::min(255u, (channel(stored, shift) * 255 + alpha / 2) / alpha);
    };
    return argb(alpha, divided(16), divided(8), divided(0));
}

// The same frame stored premultiplied.
frame::Frame premultipliedFrame(const frame::Frame &straight)
{
    frame::Frame frame = frame::Frame::allocate(straight.width(), straight.height(),
                                                frame::PixelFormat::Argb32Premultiplied);
    // Rows are found by the stride, which may be more than four bytes times the width.
    std::uint8_t *bits = frame.bits();
    for (std::uint32_t y = 0; y < frame.height(); ++y)
        for (std::uint32_t x = 0; x < frame.width(); ++x)
            reinterpret_cast<std::uint32_t *>(bits + y * frame.stride())[x] =
                premultiplied(straight.pixel(x, y));
    return frame;
}

// The mask as first defined: the whole rectangle, then one exclusive or per key-coloured pixel,
// column by column.
Region naiveMask(const frame::Frame &frame, std::uint32_t key)
{
    const auto width = static_cast<int>(frame.width());
    const auto height = static_cast<int>(frame.height());
    Region mask = Region::rectangle(0, 0, width, height);
    Region cell = Region::rectangle(0, 0, 1, 1);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            std::uint32_t value =
                frame.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (frame.format() == frame::PixelFormat::Argb32Premultiplied)
                value = straightened(value);
            if (value == key) {
                // The cell lies inside the rectangle and each position is visited once, so the
                // exclusive or always takes a pixel away and never puts one back.
                cell.setRect(x, y, x + 1, y + 1);
                mask.xorWith(cell);
            }
        }
    }
    return mask;
}

frame::Frame picture(std::uint32_t width, std::uint32_t height,
                     std::initializer_list<std::uint32_t> pixels)
{
    return straightFrame(width, height, pixels);
}

// K is the key colour in the hand-made pictures and O an opaque colour that must stay.
constexpr std::uint32_t K = 0xFF00FF00;
constexpr std::uint32_t O = 0xFF123456;

} // namespace

TEST(FrameMask, RunsEqualThePixelByPixelDefinitionOnRandomPictures)
{
    // The fixed seed makes the sequence of pictures repeatable, so the round number in the trace
    // is enough to find a failing one again.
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
        // A transparent key must be 0 as a whole: 0x0000FF00 would never equal the 0 that
        // straightened returns for a transparent pixel.
        const std::uint32_t key =
            alpha == 0 ? 0u : argb(static_cast<std::uint32_t>(alpha), 0, 255, 0);
        // Entries may coincide, for example when the key itself is 0 or has alpha 128. That does
        // no harm, because the expected mask is computed from the same pixels and key.
        const std::uint32_t colours[] = {key, (key & 0x00FFFFFFu) | 0x80000000u, O, 0u};
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
        for (std::uint32_t &pixel : pixels)
            pixel = colours[pick(0, 3)];
        frame::Frame frame = straightFrame(static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height), pixels);
        if (premultiplied)
            frame = premultipliedFrame(frame);
        SCOPED_TRACE("round " + std::to_string(round));
        const FrameMask mask = buildFrameMask(frame, key);
        EXPECT_EQ(mask, naiveMask(frame, key));
        const platform::Rect box = mask.boundingRect();
        // The box is held to the frame's bounds only when the mask has pixels for it to surround.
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
    const std::uint32_t key = argb(128, 200, 100, 50);
    // The middle pixel differs from the key by one step of alpha alone, which is enough to keep
    // it; the mask is therefore columns 1 and 2.
    const frame::Frame straight = picture(3, 1, {key, argb(129, 200, 100, 50), O});
    const FrameMask mask = buildFrameMask(straight, key);
    EXPECT_EQ(mask, Region::rectangle(1, 0, 3, 1));
    // Premultiplied, the colours are compared as they straighten back.
    const frame::Frame stored = premultipliedFrame(straight);
    // The key has to be read back from the stored frame, since rounding turns its red of 200 into
    // 199 and the original key would no longer match pixel 0.
    const std::uint32_t readBack = straightened(stored.pixel(0, 0));
    EXPECT_EQ(buildFrameMask(stored, readBack), naiveMask(stored, readBack));
    EXPECT_FALSE(buildFrameMask(stored, readBack).contains(0, 0));
}

TEST(FrameMask, SmallCases)
{
    struct Case {
        const char *what;
        frame::Frame frame;
        Region expected;
    };
    const Case cases[] = {
        {"no key pixel: the whole rectangle", picture(3, 2, {O, O, O, O, O, O}),
         Region::rectangle(0, 0, 3, 2)},
        {"only key pixels: empty", picture(2, 2, {K, K, K, K}), Region()},
        {"diagonal 2x2", picture(2, 2, {K, O, O, K}),
         [] {
             // The two kept pixels touch only at a corner and do not overlap, so the exclusive or
             // joins them.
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
    // The picture is 10 x 10 with a 4 x 4 hole of key pixels in columns and rows 3 to 6.
    std::vector<std::uint32_t> pixels(100, O);
    for (std::uint32_t y = 3; y < 7; ++y)
        for (std::uint32_t x = 3; x < 7; ++x)
            pixels[y * 10 + x] = K;
    const frame::Frame frame = straightFrame(10, 10, pixels);
    const FrameMask mask = buildFrameMask(frame, K);
    EXPECT_EQ(mask, naiveMask(frame, K));
    // Rows 0 to 2 merge into one rectangle, rows 3 to 6 into two and rows 7 to 9 into one. Without
    // merging, the count would be 3 + 8 + 3 = 14.
    EXPECT_EQ(mask.rectCount(), 4); // above, left and right of the hole, below
}

TEST(FrameMasks, EachFrameIsCutWithTheOneKeyColour)
{
    auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>{
        picture(2, 1, {K, O}), picture(2, 1, {O, K}), picture(2, 1, {O, O})});
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const auto masks = buildFrameMasks(frames, [] { return false; });
    ASSERT_TRUE(masks);
    ASSERT_EQ(masks->size(), 3u);
    // K is cut from the first two frames wherever it stands, while O stays even at the left of the
    // later frames. A key taken anew from each frame's first pixel would cut O there.
    EXPECT_EQ((*masks)[0], Region::rectangle(1, 0, 2, 1));
    EXPECT_EQ((*masks)[1], Region::rectangle(0, 0, 1, 1));
    EXPECT_EQ((*masks)[2], Region::rectangle(0, 0, 2, 1));
}

TEST(FrameMasks, AFrameThatCannotBeSelectedGetsTheShapeOfTheActiveOne)
{
    auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>{
        picture(2, 1, {K, O}), picture(2, 1, {O, K}), picture(2, 1, {O, O})});
    // Set before the image moves into the frame set, so that selecting the second frame fails
    // during the build.
    image->refusedFrames = {1};
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    frames.readKeyColour();
    const auto masks = buildFrameMasks(frames, {});
    ASSERT_TRUE(masks);
    // Its own pixels {O, K} would give the left column; the first frame, still active after the
    // refusal, gives the right one. The third frame can be selected again and gets its own shape.
    EXPECT_EQ((*masks)[1], (*masks)[0]);
    EXPECT_EQ((*masks)[2], Region::rectangle(0, 0, 2, 1));
}

TEST(FrameMask, PastTheRectangleCapTheFrameShowsItsFullRectangle)
{
    // A checkerboard needs one rectangle per non-key pixel: 32 on 8 x 8.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.push_back((x + y) % 2 == 0 ? K : O);
    const frame::Frame frame = straightFrame(8, 8, pixels);
    // The cap is inclusive: 32 rectangles with a cap of 32 keep the exact mask, while a cap of 31
    // falls back to the full 8 x 8.
    EXPECT_EQ(buildFrameMask(frame, K, 32), naiveMask(frame, K));
    EXPECT_EQ(buildFrameMask(frame, K, 31), Region::rectangle(0, 0, 8, 8));
}

TEST(FrameMasks, AStopIsSeenBetweenTheRowsOfOneFrame)
{
    const frame::Frame tall = straightFrame(1, 1000, std::vector<std::uint32_t>(1000, O));
    auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>{tall});
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // reference stays usable while the frame set holds the image.
    FakeImage &fake = *image;
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    int askedAfterSelection = 0;
    // The counter moves only once a frame has been selected. With a single frame, ten such
    // questions can come only from within its 1000 rows, not from between frames.
    const auto masks = buildFrameMasks(
        frames, [&] { return !fake.selections.empty() && ++askedAfterSelection == 10; });
    EXPECT_FALSE(masks.has_value());
    // Exactly 10 also shows that nothing is asked again after the answer was yes.
    EXPECT_EQ(askedAfterSelection, 10);
}

TEST(FrameMasks, StopRequestEndsTheBuildBetweenFrames)
{
    auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>(5, picture(1, 1, {O})));
    FakeImage &fake = *image;
    FrameSet frames(std::move(image));
    frames.readSize();
    frames.countFrames();
    // The answer turns to yes once frames 0 and 1 have been selected, so frame 2 must not be
    // selected and the two finished masks are not returned.
    const auto masks = buildFrameMasks(frames, [&] { return fake.selections.size() == 2; });
    EXPECT_FALSE(masks.has_value());
    EXPECT_EQ(fake.selections, (std::vector<std::uint32_t>{0, 1}));
}

TEST(FrameMasks, EmptyPictureGivesEmptyMasksAndReadsNoPixel)
{
    // The fake reports a size with no width or no height although its frames are 1 x 1, so any
    // pixel read would come from ignoring the reported size.
    for (const auto &[width, height] : {std::pair{0u, 4u}, {4u, 0u}}) {
        auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>(2, picture(1, 1, {O})),
                                                 width, height);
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
    FrameSet frames(std::make_unique<FakeImage>(std::vector<frame::Frame>{}, 3, 3));
    frames.readSize();
    frames.countFrames();
    const auto masks = buildFrameMasks(frames, {});
    // No frames is a finished build with an empty list, unlike a stopped build, which has no
    // value.
    ASSERT_TRUE(masks);
    EXPECT_TRUE(masks->empty());
}

} // namespace animation
