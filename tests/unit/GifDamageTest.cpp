/*
 * Feeds cut, flipped and patched GIF bytes to the decoder and checks what can still be shown. Most
 * tests encode a small animation, locate its images by byte offset, change the bytes and open the
 * result from memory. Where pixels matter, the frames of the intact file serve as the reference.
 * The rule throughout is that a file opens with at least one frame, or fails with a status and no
 * image.
 */
#include "FramePixels.h"
#include "GifStructure.h"
#include "gifwriter/GifWriter.h"
#include "image/GifImage.h"

#include <gtest/gtest.h>
#include <random>

using gifwriter::GifFile;
using gifwriter::GifImage;
using image::ImageStatus;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 40;
constexpr int kHeight = 32;

// Three frames with control blocks, a local palette and noisy pixels, so that the pixel data of
// each image spans several sub-blocks.
GifFile sampleAnimation()
{
    // The fixed seed gives the same file on each run, and the standard fixes the numbers this
    // engine produces. Taking the remainder avoids the library's distributions, whose results may
    // differ between implementations.
    std::mt19937 random(42);
    GifFile gif{kWidth, kHeight, {}, 0, {}};
    // Up to i = 7 the product stays within 24 bits: 0xE151C0.
    for (std::uint32_t i = 0; i < 8; ++i)
        gif.globalPalette.push_back(0x203040 * i);
    for (int f = 0; f < 3; ++f) {
        GifImage image;
        // Later frames start further in but end at the same right and bottom edges: frame 2 starts
        // at 2,4 and measures 38x28, so it reaches 40 and 32.
        image.left = f;
        image.top = f * 2;
        image.width = kWidth - f;
        image.height = kHeight - f * 2;
        for (int p = 0; p < image.width * image.height; ++p)
            image.indices.push_back(static_cast<std::uint8_t>(random() % 8));
        image.delay = 10 * (f + 1);
        // Frame 1 alone has a transparent index, which lets frame 0 show through its pixels of
        // index 0; -1 stands for none.
        image.transparentIndex = f == 1 ? 0 : -1;
        // The frame number doubles as the disposal value, so the three frames carry three
        // different ones.
        image.disposal = static_cast<gifwriter::Disposal>(f);
        if (f == 2)
            image.localPalette = {0xFF8800, 0x0088FF, 0x888888, 0x111111,
                                  0x222222, 0x333333, 0x444444, 0x555555};
        gif.images.push_back(std::move(image));
    }
    return gif;
}

image::Image::OpenResult openBytes(const Bytes &bytes)
{
    return image::Image::fromBytes(bytes);
}

// Uses EXPECT because ASSERT needs a function that returns void; a failed selection is reported
// and the loop goes on, so there is still one entry per frame.
std::vector<FramePixels> composeAll(image::Image &image)
{
    std::vector<FramePixels> frames;
    for (std::uint32_t i = 0; i < image.frameCount(); ++i) {
        EXPECT_TRUE(image.selectActiveFrame(i));
        // As ARGB values, however the picture stores the frame.
        frames.emplace_back(image.activeFrame());
    }
    return frames;
}

// Compares one row by its offset in the pixel list: at width 40, row 3 covers values 120 to 159.
// Both pictures must have the same width, and `y` must lie inside both.
bool rowIs(const FramePixels &image, int y, const FramePixels &reference)
{
    const auto row = static_cast<std::size_t>(y) * image.width;
    return std::equal(image.values.begin() + static_cast<std::ptrdiff_t>(row),
                      image.values.begin() + static_cast<std::ptrdiff_t>(row + image.width),
                      reference.values.begin() + static_cast<std::ptrdiff_t>(row));
}

} // namespace

TEST(GifDamage, EveryPrefixKeepsTheFramesWhoseHeadersItHolds)
{
    const Bytes file = gifwriter::encode(sampleAnimation());
    const auto extents = gifImageExtents(file);
    ASSERT_EQ(extents.size(), 3u);
    auto whole = openBytes(file);
    ASSERT_EQ(whole.status, ImageStatus::Ok);
    const std::vector<FramePixels> expected = composeAll(*whole.image);

    // Runs from no bytes at all up to and including the whole file.
    for (std::size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        // Images lie in file order, so this count also says which ones are present. If the cut
        // falls in the data of image 1, `headers` is 2: two frames must exist, frame 0 must match,
        // and the pixels of frame 1 are left to the next test.
        std::uint32_t headers = 0;
        for (const GifImageExtent &extent : extents)
            headers += extent.headerEnd <= length ? 1 : 0;
        auto result = openBytes(prefix);
        // Before the first image header is complete the file does not open, even if its signature
        // and palette are there.
        if (headers == 0) {
            EXPECT_EQ(result.status, ImageStatus::UnknownImageFormat);
            EXPECT_FALSE(result.image);
            continue;
        }
        ASSERT_EQ(result.status, ImageStatus::Ok);
        ASSERT_EQ(result.image->frameCount(), headers);
        EXPECT_EQ(result.image->width(), static_cast<std::uint32_t>(kWidth));
        const std::vector<FramePixels> frames = composeAll(*result.image);
        for (std::uint32_t i = 0; i < headers; ++i) {
            if (extents[i].dataEnd <= length) {
                EXPECT_EQ(frames[i], expected[i]) << "complete frame " << i;
            }
        }
    }
}

TEST(GifDamage, ACutImageKeepsTheRowsDecodedBeforeTheCut)
{
    const GifFile gif = sampleAnimation();
    const Bytes file = gifwriter::encode(gif);
    const auto extents = gifImageExtents(file);
    auto whole = openBytes(file);
    ASSERT_EQ(whole.status, ImageStatus::Ok);
    const std::vector<FramePixels> expected = composeAll(*whole.image);

    // Frame 1 is drawn over frame 0 (kept), from row 2 down; cut its data in the middle. giflib
    // reads whole sub-blocks, so the rows of the sub-block the cut falls in are lost too.
    const std::size_t cut = (extents[1].headerEnd + extents[1].dataEnd) / 2;
    auto result = openBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_EQ(result.status, ImageStatus::Ok);
    ASSERT_EQ(result.image->frameCount(), 2u);
    const std::vector<FramePixels> frames = composeAll(*result.image);
    EXPECT_EQ(frames[0], expected[0]);
    // Counts the leading rows that match the intact file. Rows 0 and 1 lie above frame 1 and match
    // without any decoding, so a count over 6 means that at least rows 2 to 6 came from the cut
    // data.
    int decoded = 0;
    while (decoded < kHeight && rowIs(frames[1], decoded, expected[1]))
        ++decoded;
    EXPECT_GT(decoded, 6) << "some rows of the cut image decode";
    EXPECT_LT(decoded, kHeight) << "the rows after the cut do not";
    for (int y = decoded; y < kHeight; ++y)
        EXPECT_TRUE(rowIs(frames[1], y, expected[0])) << "row " << y << " shows the canvas";
}

// Flips one to three bits per round, from a fixed seed so that a failing round can be repeated. A
// flip may land anywhere, headers included, so both outcomes are allowed: a refusal with one of
// two statuses, or a picture whose frames can all be selected and have the canvas size.
TEST(GifDamage, RandomByteFlipsNeverBreakOpeningOrComposing)
{
    const Bytes file = gifwriter::encode(sampleAnimation());
    std::mt19937 random(1234);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = file;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        auto result = openBytes(damaged);
        if (result.status != ImageStatus::Ok) {
            EXPECT_FALSE(result.image);
            EXPECT_TRUE(result.status == ImageStatus::UnknownImageFormat ||
                        result.status == ImageStatus::OutOfMemory)
                << static_cast<int>(result.status);
            continue;
        }
        ++opened;
        image::Image &image = *result.image;
        ASSERT_GE(image.frameCount(), 1u);
        for (std::uint32_t i = 0; i < image.frameCount(); ++i) {
            ASSERT_TRUE(image.selectActiveFrame(i));
            const frame::Frame frame = image.activeFrame();
            ASSERT_EQ(frame.width(), image.width());
            ASSERT_EQ(frame.height(), image.height());
        }
        EXPECT_TRUE(image.pixel(0, 0).has_value());
    }
    // Makes sure that enough damaged files still open for the composing branch above to be put to
    // use.
    EXPECT_GT(opened, 1000);
}

namespace {

// A GIF's canvas width and height follow its six-byte signature, low byte first: 8193 is stored as
// 01 20. The file is taken by value, so the caller's bytes stay intact for the next case.
Bytes withScreenSize(Bytes file, int width, int height)
{
    file[6] = static_cast<std::uint8_t>(width);
    file[7] = static_cast<std::uint8_t>(width >> 8);
    file[8] = static_cast<std::uint8_t>(height);
    file[9] = static_cast<std::uint8_t>(height >> 8);
    return file;
}

// Behind the separator byte come left and top, two bytes each, which puts the width at +5 and the
// height at +7. The image's pixel data stays as it was, so it no longer fits the new size.
Bytes withImageSize(Bytes file, std::size_t separator, int width, int height)
{
    file[separator + 5] = static_cast<std::uint8_t>(width);
    file[separator + 6] = static_cast<std::uint8_t>(width >> 8);
    file[separator + 7] = static_cast<std::uint8_t>(height);
    file[separator + 8] = static_cast<std::uint8_t>(height >> 8);
    return file;
}

} // namespace

TEST(GifDamage, CanvasSizeDecidesWhetherThePictureOpens)
{
    const Bytes file = gifwriter::encode(sampleAnimation());
    struct Case {
        int width;
        int height;
        ImageStatus status;
    };
    // At four bytes per pixel, 65535x1025 takes 268,693,500 bytes, more than the 268,435,456 of
    // 256 MiB. A 3x2 canvas is smaller than the images drawn on it, yet the file opens with all
    // three frames.
    const Case cases[] = {
        {65535, 65535, ImageStatus::OutOfMemory},
        {8193, 8192, ImageStatus::OutOfMemory}, // one row of pixels over 256 MiB
        {65535, 1025, ImageStatus::OutOfMemory},
        {0, kHeight, ImageStatus::UnknownImageFormat},
        {kWidth, 0, ImageStatus::UnknownImageFormat},
        {0, 0, ImageStatus::UnknownImageFormat},
        {65535, 2, ImageStatus::Ok},
        {3, 2, ImageStatus::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto result = openBytes(withScreenSize(file, c.width, c.height));
        EXPECT_EQ(result.status, c.status);
        if (result.image) {
            EXPECT_EQ(result.image->width(), static_cast<std::uint32_t>(c.width));
            EXPECT_EQ(result.image->frameCount(), 3u);
        }
    }
}

TEST(GifDamage, ZeroSizedImagesAreEmptyFrames)
{
    GifFile gif{2, 2, {0xFF0000, 0x00FF00}, 0, {}};
    GifImage red;
    red.width = 2;
    red.height = 2;
    red.indices.assign(4, 0);
    GifImage green = red;
    green.indices.assign(4, 1);
    gif.images = {red, green};
    const Bytes file = gifwriter::encode(gif);
    const auto extents = gifImageExtents(file);
    for (const auto &[width, height] : {std::pair{0, 2}, {2, 0}, {0, 0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        auto result = openBytes(withImageSize(file, extents[1].separator, width, height));
        ASSERT_EQ(result.status, ImageStatus::Ok);
        ASSERT_EQ(result.image->frameCount(), 2u);
        ASSERT_TRUE(result.image->selectActiveFrame(1));
        // The emptied green image draws nothing, so the red of frame 0 is still there.
        EXPECT_EQ(result.image->pixel(1, 1), 0xFFFF0000u);
    }
    // Here the first image is the empty one. It still counts as a frame, and with nothing drawn
    // beneath it the canvas is transparent.
    auto alone = openBytes(withImageSize(file, extents[0].separator, 0, 0));
    ASSERT_EQ(alone.status, ImageStatus::Ok);
    EXPECT_EQ(alone.image->pixel(0, 0), 0u);
}

TEST(GifDamage, HeadersWithoutAnyImageCannotBeOpened)
{
    const Bytes file = gifwriter::encode(sampleAnimation());
    const auto extents = gifImageExtents(file);
    // Keeps all bytes ahead of the first image's separator and then ends the file with 0x3B, the
    // GIF trailer.
    Bytes noImages(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(extents[0].separator));
    noImages.push_back(0x3B);
    struct Case {
        const char *what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}},
        {"trailer right after the header", noImages},
        {"unknown record first",
         [&] {
             Bytes b = noImages;
             // 0x42 is none of the bytes that start a GIF record: 0x21 for an extension, 0x2C for
             // an image, 0x3B for the trailer.
             b.back() = 0x42;
             return b;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto result = openBytes(c.bytes);
        EXPECT_EQ(result.status, ImageStatus::UnknownImageFormat);
        EXPECT_FALSE(result.image);
    }
}

// Frame 1 covers the whole canvas here, so it would hide whatever lies beneath if it were
// complete. Cutting its data exposes the lower rows, which must show the canvas as frame 0's
// disposal left it.
TEST(GifDamage, ACutFullCanvasFrameShowsTheDisposedCanvasBelowItsMissingRows)
{
    std::mt19937 random(8);
    // Sixteen colours of noise, so the pixel data spans several sub-blocks.
    GifFile gif{kWidth, kHeight, {}, 0, {}};
    for (std::uint32_t i = 0; i < 16; ++i)
        gif.globalPalette.push_back(0x0F0F0F * i);
    for (int f = 0; f < 2; ++f) {
        GifImage image;
        image.width = kWidth;
        image.height = kHeight;
        for (int p = 0; p < kWidth * kHeight; ++p)
            image.indices.push_back(static_cast<std::uint8_t>(random() % 16));
        gif.images.push_back(std::move(image));
    }
    for (const auto disposal : {gifwriter::Disposal::Keep, gifwriter::Disposal::Background}) {
        SCOPED_TRACE(static_cast<int>(disposal));
        // The pictures are the same in both rounds; just the disposal of frame 0 changes, so the
        // file is encoded and measured again.
        gif.images[0].disposal = disposal;
        const Bytes file = gifwriter::encode(gif);
        const auto extents = gifImageExtents(file);
        auto whole = openBytes(file);
        ASSERT_EQ(whole.status, ImageStatus::Ok);
        const std::vector<FramePixels> expected = composeAll(*whole.image);
        // What frame 1 is drawn over: the pixels of frame 0 when they are kept, or a fully
        // transparent canvas after Background.
        FramePixels below = expected[0];
        if (disposal == gifwriter::Disposal::Background)
            std::fill(below.values.begin(), below.values.end(), 0u);

        const std::size_t cut = (extents[1].headerEnd + extents[1].dataEnd) / 2;
        auto result =
            openBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        ASSERT_EQ(result.status, ImageStatus::Ok);
        const std::vector<FramePixels> frames = composeAll(*result.image);
        int decoded = 0;
        while (decoded < kHeight && rowIs(frames[1], decoded, expected[1]))
            ++decoded;
        // Frame 1 starts at row 0 in this file, so all seven or more matching rows come from its
        // own data.
        EXPECT_GT(decoded, 6);
        EXPECT_LT(decoded, kHeight);
        for (int y = decoded; y < kHeight; ++y)
            EXPECT_TRUE(rowIs(frames[1], y, below)) << "row " << y;
    }
}
