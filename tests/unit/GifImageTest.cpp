/*
 * Builds small animated GIFs in memory, encodes them with gifwriter, opens the bytes through
 * image::GifImage and compares the composed frames with colours worked out by hand or with a
 * second decode. The helpers canvas, filled and openGif make the input, while pixelAt and pixelOf
 * read the result. The active frame and the stored status live in the opened picture, so the order
 * of selections, reads and lastStatus calls matters within a test. The later tests replay seeded
 * random animations under different cache budgets to show that caching changes memory use but not
 * pixels.
 */
#include "image/GifImage.h"

#include "FramePixels.h"
#include "gifwriter/GifWriter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using gifwriter::Disposal;
using gifwriter::GifFile;
using gifwriter::GifImage;
using image::ImageStatus;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kClear = 0x00000000;
// Stands in for a pixel that could not be read. Its alpha of 0xDE is neither opaque nor zero, so
// it cannot equal a colour the tests expect, and a failed read shows up as a mismatch.
constexpr std::uint32_t kNoPixel = 0xDEADBEEF;

// Palette indices 0 red, 1 green, 2 blue, 3 white.
GifFile canvas(int width, int height)
{
    // The image list starts empty, so a test has to add its images before encoding.
    return {width, height, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 0, {}};
}

GifImage filled(int left, int top, int width, int height, std::uint8_t index)
{
    // Delay, disposal, transparency and interlacing keep their defaults.
    // NoControlExtensionMeansNoDelaysAndAStoredFailure relies on this, as such images must be
    // written without a control extension.
    GifImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    // Both factors are widened before multiplying, and the count has to match width times height
    // because there is one index per pixel, row by row.
    image.indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), index);
    return image;
}

std::unique_ptr<image::Image> openGif(const GifFile &gif,
                                      std::size_t budget = image::Image::kFrameCacheBudget)
{
    // The ASSERT macros need a function returning void, so a failure here is only recorded.
    // Callers must test the returned pointer themselves before using it.
    auto result = image::GifImage::create(gifwriter::encode(gif), budget);
    EXPECT_EQ(result.status, ImageStatus::Ok);
    // The image is a member of a local, which a plain return would try to copy. The unique_ptr
    // therefore needs the explicit move.
    return std::move(result.image);
}

std::uint32_t pixelAt(image::Image &image, int x, int y)
{
    return image.pixel(x, y).value_or(kNoPixel);
}

std::uint32_t pixelOf(image::Image &image, std::uint32_t frame, int x, int y)
{
    // The frame stays selected after the call, so a following pixelAt reads the same frame.
    EXPECT_TRUE(image.selectActiveFrame(frame));
    return pixelAt(image, x, y);
}

} // namespace

TEST(GifComposition, OpaqueFrameReadsItsPaletteColours)
{
    GifFile gif = canvas(2, 2);
    GifImage image = filled(0, 0, 2, 2, 0);
    image.indices = {0, 1, 2, 3};
    gif.images.push_back(image);
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 2u);
    EXPECT_EQ(picture->height(), 2u);
    EXPECT_EQ(picture->frameCount(), 1u);
    EXPECT_EQ(pixelAt(*picture, 0, 0), kRed);
    EXPECT_EQ(pixelAt(*picture, 1, 0), kGreen);
    EXPECT_EQ(pixelAt(*picture, 0, 1), kBlue);
    EXPECT_EQ(pixelAt(*picture, 1, 1), kWhite);
    EXPECT_EQ(picture->lastStatus(), ImageStatus::Ok);
}

TEST(GifComposition, CanvasStartsTransparentAndTransparentIndexIsSkipped)
{
    GifFile gif = canvas(3, 1);
    // Only two of the three canvas pixels are covered: index 1 paints pixel 0 green, index 3
    // leaves pixel 1 transparent instead of white, and pixel 2 is outside the image.
    GifImage first = filled(0, 0, 2, 1, 0);
    first.indices = {1, 3};
    first.transparentIndex = 3;
    GifImage second = filled(0, 0, 3, 1, 2);
    // Index 2 is the transparent one here, so pixels 0 and 1 keep what frame 0 left there and only
    // pixel 2 is painted, in red.
    second.indices = {2, 2, 0};
    second.transparentIndex = 2;
    gif.images = {first, second};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    // Frame 0: the image's transparent pixel and the pixel it does not cover are both exactly 0.
    EXPECT_EQ(pixelOf(*picture, 0, 0, 0), kGreen);
    EXPECT_EQ(pixelOf(*picture, 0, 1, 0), kClear);
    EXPECT_EQ(pixelOf(*picture, 0, 2, 0), kClear);
    // Frame 1 shows frame 0 through its transparent pixels.
    EXPECT_EQ(pixelOf(*picture, 1, 0, 0), kGreen);
    EXPECT_EQ(pixelOf(*picture, 1, 1, 0), kClear);
    EXPECT_EQ(pixelOf(*picture, 1, 2, 0), kRed);
}

TEST(GifComposition, LocalPaletteServesItsImageOnly)
{
    GifFile gif = canvas(1, 1);
    GifImage local = filled(0, 0, 1, 1, 1);
    // Both images use index 1. The first must find 0x405060 in its own table, the second has no
    // table and must fall back to the global green, which fails if the local palette leaks into
    // the next image.
    local.localPalette = {0x102030, 0x405060};
    gif.images = {local, filled(0, 0, 1, 1, 1)};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    EXPECT_EQ(pixelOf(*picture, 0, 0, 0), 0xFF405060u);
    EXPECT_EQ(pixelOf(*picture, 1, 0, 0), kGreen);
}

TEST(GifComposition, IndexBeyondThePaletteReadsOpaqueBlack)
{
    // Index 3 points past a palette of two entries. Neither entry is black, so the expected value
    // cannot come from a wrapped or clamped lookup.
    GifFile gif{1, 1, {0xFFFFFF, 0x00FF00}, 0, {filled(0, 0, 1, 1, 3)}};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    EXPECT_EQ(pixelAt(*picture, 0, 0), 0xFF000000u);
}

TEST(GifComposition, InterlacedImageComposesLikeTheSequentialOne)
{
    // Each of the eleven rows gets its own grey, from 0x000000 to 0xA0A0A0, so a row put in the
    // wrong place is visible. Eleven rows also give each of the four interlace passes at least one
    // row: 0 and 8, then 4, then 2, 6 and 10, then the odd ones.
    std::vector<std::uint32_t> palette;
    palette.reserve(11);
    for (int i = 0; i < 11; ++i)
        palette.push_back(static_cast<std::uint32_t>(0x101010 * i));
    GifImage rows = filled(0, 0, 3, 11, 0);
    for (int y = 0; y < 11; ++y)
        std::fill_n(rows.indices.begin() + std::ptrdiff_t{3} * y, 3, static_cast<std::uint8_t>(y));
    // The indices stay in top to bottom order in both images, which differ in the flag alone.
    GifImage interlaced = rows;
    interlaced.interlaced = true;
    auto plain = openGif({3, 11, palette, 0, {rows}});
    auto woven = openGif({3, 11, palette, 0, {interlaced}});
    ASSERT_TRUE(plain && woven);
    for (int y = 0; y < 11; ++y) {
        // One column is checked against computed values and another against the sequential
        // picture, so two decodes that are wrong in the same way still fail.
        EXPECT_EQ(pixelAt(*woven, 1, y), 0xFF000000u | static_cast<std::uint32_t>(0x101010 * y));
        EXPECT_EQ(pixelAt(*woven, 2, y), pixelAt(*plain, 2, y));
    }
}

TEST(GifComposition, ImagesArePlacedAtTheirOffsetAndClippedToTheCanvas)
{
    GifFile gif = canvas(4, 4);
    // The first image spans columns 2 to 6 and rows 1 to 2, of which only columns 2 and 3 lie on
    // the 4 x 4 canvas.
    gif.images = {filled(2, 1, 5, 2, 2), filled(9, 9, 2, 2, 1)};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const bool covered = x >= 2 && y >= 1 && y < 3;
            EXPECT_EQ(pixelOf(*picture, 0, x, y), covered ? kBlue : kClear);
            // The second image lies wholly outside: its frame is the canvas as it was.
            EXPECT_EQ(pixelOf(*picture, 1, x, y), covered ? kBlue : kClear);
        }
    }
}

TEST(GifComposition, DisposalDecidesWhatTheNextFrameStartsFrom)
{
    struct Case {
        std::size_t disposed; // the image that carries the disposal
        Disposal disposal;
        std::uint32_t underSecond; // pixel (1,1), covered by the second image only
        std::uint32_t beside;      // pixel (0,0), covered by the first image only
    };
    // A disposal takes effect before the following frame is drawn and touches only the rectangle
    // of its own image. With Background on image 1, pixel (1,1) is cleared while (0,0), outside
    // the 2 x 2 square, stays red; with Previous, (1,1) returns to the red below.
    const Case cases[] = {
        {1, Disposal::Unspecified, kGreen, kRed},
        {1, Disposal::Keep, kGreen, kRed},
        {1, Disposal::Background, kClear, kRed},
        {1, Disposal::Previous, kRed, kRed},
        // The first image goes back to the transparent canvas the picture started from.
        {0, Disposal::Background, kGreen, kClear},
        {0, Disposal::Previous, kGreen, kClear},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("image " + std::to_string(c.disposed) + " disposal " +
                     std::to_string(static_cast<int>(c.disposal)));
        GifFile gif = canvas(4, 4);
        gif.images = {filled(0, 0, 4, 4, 0), filled(1, 1, 2, 2, 1), filled(3, 3, 1, 1, 2)};
        gif.images[c.disposed].disposal = c.disposal;
        auto picture = openGif(gif);
        ASSERT_TRUE(picture);
        // Green holds in each case: an image's own disposal must not affect the frame that shows
        // it, and the second image covers this pixel whatever the first one left.
        EXPECT_EQ(pixelOf(*picture, 1, 1, 1), kGreen);
        EXPECT_EQ(pixelOf(*picture, 2, 1, 1), c.underSecond);
        // Reads frame 2, which the pixelOf call above left active.
        EXPECT_EQ(pixelAt(*picture, 0, 0), c.beside);
        EXPECT_EQ(pixelAt(*picture, 3, 3), kBlue);
    }
}

TEST(GifComposition, PreviousDisposalRestoresAcrossSeveralFrames)
{
    // A background, then two overlays that each vanish again: the third frame sees only the
    // background, whatever order the frames are selected in.
    GifFile gif = canvas(3, 1);
    GifImage overlayA = filled(0, 0, 2, 1, 1);
    overlayA.disposal = Disposal::Previous;
    GifImage overlayB = filled(1, 0, 2, 1, 2);
    overlayB.disposal = Disposal::Previous;
    gif.images = {filled(0, 0, 3, 1, 0), overlayA, overlayB, filled(2, 0, 1, 1, 3)};
    // With a budget of 0 no composed frame is kept, so stepping back cannot be answered from the
    // cache and the frame has to be composed again.
    auto picture = openGif(gif, 0);
    ASSERT_TRUE(picture);
    // The order mixes steps back with jumps ahead, and returns to frame 3 after each, so a restore
    // that depends on the path taken would give a different row.
    for (const std::uint32_t frame : {3u, 2u, 3u, 1u, 3u}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(picture->selectActiveFrame(frame));
        const std::uint32_t row[4][3] = {
            {kRed, kRed, kRed}, {kGreen, kGreen, kRed}, {kRed, kBlue, kBlue}, {kRed, kRed, kWhite}};
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*picture, x, 0), row[frame][x]);
    }
}

TEST(GifDelays, RawHundredthsPerFrameWithOkStatus)
{
    GifFile gif = canvas(1, 1);
    GifImage a = filled(0, 0, 1, 1, 0);
    a.delay = 0;
    GifImage b = a;
    b.delay = 5;
    GifImage c = a;
    // Once another image in the file has a delay, an image without one counts as 0 and the call
    // still succeeds.
    c.delay = -1; // no control extension
    GifImage d = a;
    // The largest value a 16-bit delay field can hold. It must come back as 65535, not as a
    // negative number.
    d.delay = 65535;
    gif.images = {a, b, c, d};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    const auto delays = picture->frameDelays();
    EXPECT_EQ(delays.status, ImageStatus::Ok);
    EXPECT_EQ(delays.hundredths, (std::vector<std::int32_t>{0, 5, 0, 65535}));
    EXPECT_EQ(picture->lastStatus(), ImageStatus::Ok);
}

TEST(GifDelays, NoControlExtensionMeansNoDelaysAndAStoredFailure)
{
    GifFile gif = canvas(1, 1);
    gif.images = {filled(0, 0, 1, 1, 0), filled(0, 0, 1, 1, 1)};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    const auto delays = picture->frameDelays();
    EXPECT_EQ(delays.status, ImageStatus::PropertyNotFound);
    EXPECT_TRUE(delays.hundredths.empty());
    EXPECT_EQ(picture->lastStatus(), ImageStatus::PropertyNotFound);
    // Reading the status also resets it, so the second read gives Ok. Swapping or merging the two
    // reads would change what is tested.
    EXPECT_EQ(picture->lastStatus(), ImageStatus::Ok);
}

TEST(GifImageStatus, FailedCallsStoreTheirStatusAndKeepTheActiveFrame)
{
    GifFile gif = canvas(2, 1);
    gif.images = {filled(0, 0, 2, 1, 0), filled(0, 0, 2, 1, 1)};
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->selectActiveFrame(1));
    // Two frames make index 2 the first invalid one. The read after it must still show frame 1,
    // and as a successful read it must not clear the failure checked next.
    EXPECT_FALSE(picture->selectActiveFrame(2));
    EXPECT_EQ(pixelAt(*picture, 0, 0), kGreen);
    EXPECT_EQ(picture->lastStatus(), ImageStatus::InvalidParameter);
    EXPECT_EQ(picture->lastStatus(), ImageStatus::Ok);

    // Each point lies one step outside a different edge of the 2 x 1 canvas. The status is read in
    // each round, which resets it, so every round proves that its own call stored the failure.
    for (const auto &[x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 1}}) {
        EXPECT_FALSE(picture->pixel(x, y).has_value());
        EXPECT_EQ(picture->lastStatus(), ImageStatus::InvalidParameter);
    }
    // A success leaves a stored failure in place.
    EXPECT_FALSE(picture->selectActiveFrame(7));
    EXPECT_TRUE(picture->selectActiveFrame(0));
    EXPECT_EQ(picture->lastStatus(), ImageStatus::InvalidParameter);
}

namespace {

// An animation that exercises every disposal, transparency and partial image.
GifFile randomAnimation(unsigned seed, int width, int height, int frames)
{
    // A fixed seed repeats the same animation on each run. The standard fixes the numbers of
    // mt19937 but not how uniform_int_distribution maps them, so another standard library may give
    // other images; expected pixels must therefore come from a decode and not from literals.
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    GifFile gif{width, height, {}, 0, {}};
    // Sixteen entries match the indices 0 to 15 picked below, so no index falls outside the
    // palette. The mask keeps the 24 colour bits.
    for (int i = 0; i < 16; ++i)
        gif.globalPalette.push_back(static_cast<std::uint32_t>(random()) & 0xFFFFFF);
    for (int f = 0; f < frames; ++f) {
        GifImage image;
        // Position and size are picked independently, so images may overhang the right and bottom
        // edges. On a canvas 12 wide, left 11 with width 12 leaves just one visible column.
        image.left = pick(0, width - 1);
        image.top = pick(0, height - 1);
        image.width = pick(1, width);
        image.height = pick(1, height);
        for (int p = 0; p < image.width * image.height; ++p)
            image.indices.push_back(static_cast<std::uint8_t>(pick(0, 15)));
        // -1 means no transparent index. The values 0 to 3 are all in use among the pixels, so
        // they usually make real holes.
        image.transparentIndex = pick(-1, 3);
        image.disposal = static_cast<Disposal>(pick(0, 3));
        image.delay = pick(0, 10);
        gif.images.push_back(std::move(image));
    }
    return gif;
}

FramePixels pixelsOf(const frame::Frame &frame)
{
    return FramePixels(frame);
}

std::vector<FramePixels> allFrames(image::Image &image)
{
    // Holds pixel copies that can be compared after the picture has moved on. The walk leaves the
    // last frame active.
    std::vector<FramePixels> frames;
    for (std::uint32_t i = 0; i < image.frameCount(); ++i) {
        EXPECT_TRUE(image.selectActiveFrame(i));
        frames.push_back(pixelsOf(image.activeFrame()));
    }
    return frames;
}

} // namespace

TEST(GifFrameCache, FramesComposedAgainPastTheBudgetEqualCachedOnes)
{
    const GifFile gif = randomAnimation(7, 12, 9, 14);
    auto cached = openGif(gif);
    ASSERT_TRUE(cached);
    const std::vector<FramePixels> expected = allFrames(*cached);
    // One frame is 432 bytes at four bytes a pixel. The budgets thus stand for no frame, three
    // frames and thirteen of the fourteen, the last leaving a single frame outside.
    const std::size_t frameBytes = std::size_t{12} * 9 * 4;
    for (const std::size_t budget : {std::size_t{0}, frameBytes * 3, frameBytes * 13}) {
        auto picture = openGif(gif, budget);
        ASSERT_TRUE(picture);
        // Two rounds forward, one backward and thirty random picks make 72 selections, covering
        // plain playback, the wrap from the last frame to the first, and jumps.
        std::vector<std::uint32_t> order;
        for (int round = 0; round < 2; ++round)
            for (std::uint32_t i = 0; i < 14; ++i)
                order.push_back(i);
        // The test compares before it decrements, so the body sees 13 down to 0 and the unsigned
        // counter is not used after it wraps.
        for (std::uint32_t i = 14; i-- > 0;)
            order.push_back(i);
        std::mt19937 random(3);
        for (int n = 0; n < 30; ++n)
            order.push_back(std::uniform_int_distribution<std::uint32_t>(0, 13)(random));
        for (const std::uint32_t frame : order) {
            SCOPED_TRACE("budget " + std::to_string(budget) + " frame " + std::to_string(frame));
            ASSERT_TRUE(picture->selectActiveFrame(frame));
            EXPECT_EQ(pixelsOf(picture->activeFrame()), expected[frame]);
        }
    }
}

TEST(GifFrameCache, MemoryPastTheBudgetStaysWithinAFewCanvases)
{
    constexpr int kFrames = 60;
    const GifFile gif = randomAnimation(11, 32, 32, kFrames);
    const std::size_t frameBytes = std::size_t{32} * 32 * 4;
    // Five frames of 4096 bytes, against sixty in the animation, so most selections fall outside
    // the cache.
    const std::size_t budget = frameBytes * 5;
    auto result = image::GifImage::create(gifwriter::encode(gif), budget);
    ASSERT_EQ(result.status, ImageStatus::Ok);
    auto &picture = static_cast<image::GifImage &>(*result.image);
    std::size_t most = 0;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            ASSERT_TRUE(picture.selectActiveFrame(i));
            // The peak is sampled after each selection, over two rounds, so that the return from
            // the last frame to the first is included.
            most = std::max(most, picture.heldPixelBytes());
        }
    }
    // At a byte a pixel twenty of these frames would fit into the same 20480 bytes. The expected 5
    // means a frame is charged against the budget at its full four bytes a pixel.
    EXPECT_EQ(picture.cachedFrameCount(), 5u);
    // Allows three uncompressed canvases on top of the budget for composing, 32768 bytes in all.
    EXPECT_LE(most, budget + 3 * frameBytes);

    auto unlimited = openGif(gif);
    ASSERT_TRUE(unlimited);
    // Called for its side effect of selecting each frame once, which fills the cache.
    allFrames(*unlimited);
    auto &kept = static_cast<image::GifImage &>(*unlimited);
    EXPECT_EQ(kept.cachedFrameCount(), static_cast<std::uint32_t>(kFrames));
    // Sixteen colours a frame: every kept frame takes a byte a pixel, and no canvas is left.
    EXPECT_EQ(kept.heldPixelBytes(), kFrames * frameBytes / 4);
}

TEST(GifFrameCache, KeptFramesOfFewColoursTakeAByteAPixelAndReadAlike)
{
    // Frame 1 covers the left half with colours of its own over frame 0's: 2 x 200 colours.
    GifFile gif{40, 10, {}, 0, {}};
    for (int f = 0; f < 2; ++f) {
        gifwriter::GifImage image;
        // Frame 0 repeats 200 indices over its 400 pixels. Frame 1 uses each of them once on the
        // left half, while 100 of frame 0's colours stay visible on the right, so its composed
        // canvas holds 300 colours, more than the 256 a byte can index.
        image.width = f == 0 ? 40 : 20;
        image.height = 10;
        for (int p = 0; p < image.width * image.height; ++p)
            image.indices.push_back(static_cast<std::uint8_t>(p % 200));
        // Frame 0 gets shades of blue and frame 1 shades of green, which have only black in
        // common.
        for (int c = 0; c < 256; ++c)
            image.localPalette.push_back(static_cast<std::uint32_t>(f == 0 ? c : c << 8));
        image.transparentIndex = f == 0 ? 5 : -1;
        gif.images.push_back(std::move(image));
    }
    auto kept = openGif(gif);
    auto composedEachTime = openGif(gif, 0);
    ASSERT_TRUE(kept && composedEachTime);
    const std::vector<FramePixels> expected = allFrames(*composedEachTime);
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_TRUE(kept->selectActiveFrame(i));
        const frame::Frame frame = kept->activeFrame();
        // 199 opaque colours and transparency fit a palette; 400 colours do not.
        EXPECT_EQ(frame.format(),
                  i == 0 ? frame::PixelFormat::Indexed8 : frame::PixelFormat::Argb32Premultiplied);
        EXPECT_EQ(pixelsOf(frame), expected[i]);
        for (std::uint32_t y = 0; y < frame.height(); ++y)
            for (std::uint32_t x = 0; x < frame.width(); ++x)
                ASSERT_EQ(kept->pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                          expected[i].pixel(x, y))
                    << x << "," << y;
    }
    // Frame 0 counts 400 bytes as indices and frame 1 counts 1600 bytes as full pixels, 2000
    // together.
    EXPECT_EQ(static_cast<image::GifImage &>(*kept).heldPixelBytes(),
              std::size_t{40} * 10 + std::size_t{40} * 10 * 4);
}

TEST(GifFrameCache, ASnapshotOfTheActiveFrameNeverChangesAfterwards)
{
    const GifFile gif = randomAnimation(5, 10, 10, 8);
    for (const std::size_t budget : {std::size_t{0}, image::Image::kFrameCacheBudget}) {
        SCOPED_TRACE(budget);
        auto picture = openGif(gif, budget);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->selectActiveFrame(3));
        // The frame is held by value while the picture goes on. Whatever storage it shares with
        // the picture must not be drawn into again.
        const frame::Frame snapshot = picture->activeFrame();
        // An independent copy of the pixels, which has to be taken before the next selection to be
        // a reference for the snapshot.
        const FramePixels copy(snapshot);
        const std::uint64_t key = snapshot.cacheKey();
        // Goes on through the later frames and then back to the start, so both composing onward
        // and starting over get a chance to disturb the snapshot.
        for (std::uint32_t i = 4; i < 8; ++i)
            ASSERT_TRUE(picture->selectActiveFrame(i));
        ASSERT_TRUE(picture->selectActiveFrame(0));
        EXPECT_EQ(FramePixels(snapshot), copy);
        EXPECT_EQ(snapshot.cacheKey(), key);
    }
}

TEST(GifFrameCache, FramesArePremultipliedWithTransparentPixelsZero)
{
    const GifFile gif = randomAnimation(9, 8, 8, 6);
    auto picture = openGif(gif);
    ASSERT_TRUE(picture);
    for (std::uint32_t i = 0; i < picture->frameCount(); ++i) {
        ASSERT_TRUE(picture->selectActiveFrame(i));
        const frame::Frame frame = picture->activeFrame();
        const auto colours = frame.colourTable();
        // An indexed frame takes its pixels from the colour table, so each entry must itself be
        // opaque or exactly 0. GIF pixels have no partial alpha, which makes these the only two
        // valid forms in a premultiplied frame.
        const bool opaqueOrZeroPalette =
            frame.format() == frame::PixelFormat::Indexed8 &&
            std::all_of(colours.begin(), colours.end(),
                        [](std::uint32_t c) { return (c >> 24) == 0xFF || c == 0; });
        EXPECT_TRUE(frame.format() == frame::PixelFormat::Argb32Premultiplied ||
                    opaqueOrZeroPalette);
        for (const std::uint32_t value : FramePixels(frame).values)
            EXPECT_TRUE((value >> 24) == 0xFF || value == 0) << std::hex << value;
    }
}
