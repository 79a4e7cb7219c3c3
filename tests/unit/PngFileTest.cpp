/*
 * Encodes small pictures with png::encode, decodes them again with platform::decodeStillPicture
 * and compares each pixel with the value computed from the source bytes. Further tests cover pixel
 * buffers that do not fit the stated size, and png::write, whose file must hold the same bytes
 * that encode returns.
 */
#include "png/PngFile.h"

#include "TempDir.h"
#include "platform/StillPicture.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

// The files are read back by the system's own PNG decoder (Qt's on Linux, the Windows Imaging
// Component on Windows), so the writer is checked against a reader it shares nothing with.
namespace {

struct Picture {
    std::uint32_t width;
    std::uint32_t height;
    png::Channels channels;
    // Row by row from the top, with one byte a pixel for Grey and four, in the order red, green,
    // blue, alpha, for Rgba.
    std::vector<std::uint8_t> pixels;
};

// The straight ARGB value the decoder should give for pixel i, with transparent pixels as 0.
std::uint32_t expectedArgb(const Picture &picture, std::size_t i)
{
    if (picture.channels == png::Channels::Grey) {
        const std::uint32_t grey = picture.pixels[i];
        return 0xFF000000U | grey << 16 | grey << 8 | grey;
    }
    const std::uint8_t *p = &picture.pixels[i * 4];
    // A fully transparent pixel is expected as 0 whatever colour its other bytes hold.
    if (p[3] == 0)
        return 0;
    // The colours are not multiplied by alpha. The cases below use only alpha 0 and 255, where
    // straight and premultiplied values agree; a partly transparent pixel would need that settled
    // first.
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// More bytes than one stored deflate block holds, each pixel different from its neighbours.
Picture largeRgba()
{
    // 200 x 100 x 4 is 80000 bytes, above the 65535 a stored block can hold, so the data has to be
    // split. Both sides stay below 256, so the casts to a byte lose nothing.
    Picture picture{200, 100, png::Channels::Rgba, {}};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(x ^ y), 255});
        }
    }
    return picture;
}

} // namespace

TEST(PngFile, TheSystemDecoderReadsBackEveryPixel)
{
    struct Case {
        const char *name;
        Picture picture;
    };
    const Case cases[] = {
        {"rgba with transparent and opaque pixels",
         {3, 2, png::Channels::Rgba, {255, 0,   0, 255, 0, 0, 0,   0,   0x12, 0x34, 0x56, 255, //
                                      0,   255, 0, 255, 0, 0, 255, 255, 255,  255,  255,  255}}},
        {"grey", {2, 2, png::Channels::Grey, {0, 255, 128, 1}}},
        {"a single pixel", {1, 1, png::Channels::Rgba, {9, 8, 7, 255}}},
        {"more than one stored block", largeRgba()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture &picture = c.picture;
        const std::vector<std::uint8_t> file =
            png::encode(picture.width, picture.height, picture.channels, picture.pixels);
        ASSERT_FALSE(file.empty());
        const platform::StillResult decoded =
            platform::decodeStillPicture(file, std::uint64_t{1} << 26, {});
        // Has to stop the test on failure, because std::get would throw on the other alternative.
        ASSERT_TRUE(std::holds_alternative<frame::Frame>(decoded));
        const frame::Frame &frame = std::get<frame::Frame>(decoded);
        ASSERT_EQ(frame.width(), picture.width);
        ASSERT_EQ(frame.height(), picture.height);
        std::size_t mismatches = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                const std::size_t i = std::size_t{y} * picture.width + x;
                // The counter goes up only for a differing pixel, as the right side of && is then
                // evaluated. All mismatches are counted but just the first three are printed,
                // which keeps a broken large picture readable.
                if (frame.pixel(x, y) != expectedArgb(picture, i) && ++mismatches <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex
                                  << frame.pixel(x, y) << " instead of 0x"
                                  << expectedArgb(picture, i);
                }
            }
        }
        EXPECT_EQ(mismatches, 0U);
    }
}

TEST(PngFile, PixelsThatDoNotMatchTheSizeGiveNoFile)
{
    // Four bytes are too many for 2 x 1 grey, too few for 1 x 2 RGBA, which needs eight, and exact
    // for 1 x 1 RGBA and 2 x 2 grey.
    const std::vector<std::uint8_t> four(4, 0);
    // An empty buffer does match a size of zero pixels, so this is refused for the zero side
    // itself.
    EXPECT_TRUE(png::encode(0, 1, png::Channels::Grey, {}).empty());
    EXPECT_TRUE(png::encode(1, 0, png::Channels::Grey, {}).empty());
    EXPECT_TRUE(png::encode(2, 1, png::Channels::Grey, four).empty());
    EXPECT_TRUE(png::encode(1, 2, png::Channels::Rgba, four).empty());
    EXPECT_FALSE(png::encode(1, 1, png::Channels::Rgba, four).empty());
    EXPECT_FALSE(png::encode(2, 2, png::Channels::Grey, four).empty());
}

TEST(PngFile, WriteStoresTheEncodedBytesAndFailsWhereItCannotWrite)
{
    TempDir dir;
    const std::vector<std::uint8_t> pixels{1, 2, 3, 4};
    ASSERT_TRUE(png::write(dir / "grey.png", 2, 2, png::Channels::Grey, pixels));
    // Opened right after write returns, so the bytes must have reached the file by then.
    std::ifstream in(dir / "grey.png", std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, png::encode(2, 2, png::Channels::Grey, pixels));
    // The parent directory does not exist, and write is expected to fail instead of creating it.
    EXPECT_FALSE(png::write(dir / "missing" / "grey.png", 2, 2, png::Channels::Grey, pixels));
}
