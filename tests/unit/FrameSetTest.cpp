/*
 * Checks the rule that turns a stored delay into milliseconds, first alone and then through a set
 * of frames built over a picture. The set takes the image over, and a test calls a read (size,
 * count, key colour, delays) before it looks at the matching getter. Some tests encode a real GIF
 * in memory and open it; others use a fake image whose pixel reads can be made to fail and whose
 * frame selections are recorded.
 */
#include "animation/FrameSet.h"

#include "FakeImage.h"
#include "gifwriter/GifWriter.h"

#include <climits>
#include <gtest/gtest.h>

namespace animation {

using image::ImageStatus;

TEST(FrameDelay, FollowsTheDelayRule)
{
    const std::vector<std::int32_t> stored = {0, 1, 2, 5, 10, 50, 20, -3, 65535, INT_MAX};
    struct Case {
        ImageStatus status;
        std::uint32_t k;
        int ms;
    };
    // A stored 0 or -3 reads as 100 ms, while a stored 1 stays at 10 ms and is not raised to some
    // minimum. The status outranks the table: entry 1 gives 10 under Ok but 100 under
    // PropertyNotFound. Index 4000000000 lies past the signed 32-bit range, so an index narrowed
    // to int would turn negative.
    const Case cases[] = {
        {ImageStatus::Ok, 0, 100},
        {ImageStatus::Ok, 1, 10},
        {ImageStatus::Ok, 2, 20},
        {ImageStatus::Ok, 3, 50},
        {ImageStatus::Ok, 4, 100},
        {ImageStatus::Ok, 5, 500},
        {ImageStatus::Ok, 6, 200},
        {ImageStatus::Ok, 7, 100},
        {ImageStatus::Ok, 8, 655350},
        // Ten times the largest value does not fit; it waits as long as an int allows.
        {ImageStatus::Ok, 9, INT_MAX},
        // Past the table, and without delays at all.
        {ImageStatus::Ok, 10, 100},
        {ImageStatus::Ok, 4000000000u, 100},
        {ImageStatus::PropertyNotFound, 1, 100},
        {ImageStatus::OutOfMemory, 5, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("k=" + std::to_string(c.k) +
                     " status=" + std::to_string(static_cast<int>(c.status)));
        EXPECT_EQ(frameDelayMs(c.status, stored, c.k), c.ms);
    }
}

TEST(FrameSet, ReadsSizeFramesKeyAndTheDelaysOfThePictureThroughTheDelayRule)
{
    struct Case {
        const char *what;
        std::vector<int> storedDelays;
        std::vector<int> expectedMs;
        ImageStatus expectedStatus;
    };
    const Case cases[] = {
        {"stored 0, 5 and 20", {0, 5, 20}, {100, 50, 200}, ImageStatus::Ok},
        {"no delays", {}, {100, 100, 100}, ImageStatus::PropertyNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = image::Image::fromBytes(gifwriter::encode(
            gifwriter::fromPictures(2, 1, {{0, 0}, {1, 1}, {2, 2}}, c.storedDelays)));
        ASSERT_EQ(opened.status, ImageStatus::Ok);
        FrameSet frames(std::move(opened.image));
        frames.readSize();
        frames.countFrames();
        frames.readKeyColour();
        // Fetched last, because the image's last status is checked below and must be the one this
        // fetch left: PropertyNotFound for the GIF that stores no delays.
        frames.fetchDelays();
        EXPECT_EQ(frames.width(), 2u);
        EXPECT_EQ(frames.height(), 1u);
        EXPECT_EQ(frames.frameCount(), 3u);
        EXPECT_EQ(frames.keyColour(), 0xFF000000u);
        for (std::uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(frames.delayMs(k), c.expectedMs[k]) << "frame " << k;
        EXPECT_EQ(frames.image().lastStatus(), c.expectedStatus);
    }
}

TEST(FrameSet, KeyColourIsPixelZeroOfFrameZeroWithAllThirtyTwoBits)
{
    // An alpha of 0x4D shows that the key keeps its alpha and is not forced opaque. The second
    // frame has another colour, so reading the wrong frame would show.
    const frame::Frame first = straightFrame(2, 2, {0x4D0A141Eu, 0, 0, 0});
    const frame::Frame second = straightFrame(2, 2, std::vector<std::uint32_t>(4, 0xFF010101u));
    auto image = std::make_unique<FakeImage>(std::vector<frame::Frame>{first, second});
    // Taken before the move, since the set owns the image afterwards; the reference is good for as
    // long as the set lives.
    FakeImage &fake = *image;
    FrameSet frames(std::move(image));
    frames.readKeyColour();
    EXPECT_EQ(frames.keyColour(), 0x4D0A141Eu);
    EXPECT_TRUE(fake.selections.empty()) << "read before any frame is selected";
}

TEST(FrameSet, KeyColourStaysOpaqueBlackWhenThePixelCannotBeRead)
{
    auto image =
        std::make_unique<FakeImage>(std::vector<frame::Frame>{straightFrame(1, 1, {0xFF090909u})});
    // Set before the move, which leaves this pointer empty.
    image->pixelReadsFail = true;
    FrameSet frames(std::move(image));
    frames.readKeyColour();
    EXPECT_EQ(frames.keyColour(), FrameSet::kDefaultKeyColour);
    EXPECT_EQ(frames.image().lastStatus(), ImageStatus::InvalidParameter);
}

TEST(FrameSet, TransparentTopLeftPixelGivesATransparentKey)
{
    gifwriter::GifFile gif{2, 1, {0xFF0000, 0x00FF00}, 0, {}};
    gifwriter::GifImage image;
    image.width = 2;
    image.height = 1;
    // The top left pixel uses index 1, the transparent one, so the key is 0 and nothing of the
    // palette's green remains in it.
    image.indices = {1, 0};
    image.transparentIndex = 1;
    gif.images.push_back(image);
    auto opened = image::Image::fromBytes(gifwriter::encode(gif));
    ASSERT_EQ(opened.status, ImageStatus::Ok);
    FrameSet frames(std::move(opened.image));
    frames.readKeyColour();
    EXPECT_EQ(frames.keyColour(), 0u);
}

} // namespace animation
