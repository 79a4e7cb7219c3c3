/*
 * Exercises frames as values that share their pixels until one holder writes. Copies have the same
 * pixels and cache key, and asking for writable bits or filling gives the writer pixels of its
 * own. The remaining tests cover palette lookup, sizes that give a null frame, and a copy read on
 * one thread while the original is filled on another.
 */
#include "frame/Frame.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using frame::Frame;
using frame::PixelFormat;

TEST(Frame, AWriterGetsPixelsOfItsOwnAndTheOtherHoldersKeepTheirs)
{
    Frame original = Frame::allocate(3, 2, PixelFormat::Argb32Premultiplied);
    original.fill(0xFF112233u);
    const Frame held = original;
    EXPECT_EQ(held.constBits(), original.constBits()) << "a copy shares the pixels";
    EXPECT_EQ(held.cacheKey(), original.cacheKey());

    // Asking for writable bits is what separates the two frames; constBits() above left them
    // sharing.
    std::uint8_t *bits = original.bits();
    ASSERT_NE(bits, nullptr);
    EXPECT_NE(bits, held.constBits());
    reinterpret_cast<std::uint32_t *>(bits)[0] = 0xFF445566u;
    EXPECT_EQ(held.pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(original.pixel(0, 0), 0xFF445566u);
    EXPECT_EQ(original.pixel(2, 1), 0xFF112233u) << "the copy took every pixel";
    EXPECT_NE(original.cacheKey(), held.cacheKey());

    // Alone with its pixels, a writer keeps them, under a new key: they may have changed.
    const std::uint64_t before = original.cacheKey();
    EXPECT_EQ(original.bits(), bits);
    EXPECT_NE(original.cacheKey(), before);
}

TEST(Frame, APaletteFrameReadsThroughItsTableAndAnIndexPastItIsTransparent)
{
    Frame frame = Frame::allocate(3, 1, PixelFormat::Indexed8);
    frame.setColourTable({0xFFFF0000u, 0xFF00FF00u});
    std::uint8_t *bits = frame.bits();
    bits[0] = 1;
    bits[1] = 0;
    bits[2] = 7;
    EXPECT_EQ(frame.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(frame.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(frame.pixel(2, 0), 0u);
    EXPECT_EQ(frame.stride(), 4u) << "rows start on 4-byte boundaries";

    // Column 1 of the part is column 2 of the source, so the index past the table stays
    // transparent after a copy.
    const Frame part = frame.copy(1, 0, 2, 1);
    EXPECT_EQ(part.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(part.pixel(1, 0), 0u);
}

TEST(Frame, SizesThatCannotBeHeldGiveANullFrame)
{
    // The largest pair needs about 2^66 bytes at four per pixel, which overflows even a 64-bit
    // size.
    constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
    for (const auto &[width, height] :
         {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{kMost, kMost}}) {
        const Frame frame = Frame::allocate(width, height, PixelFormat::Argb32);
        EXPECT_TRUE(frame.isNull()) << width << "x" << height;
        EXPECT_EQ(frame.cacheKey(), 0u);
    }
    Frame null;
    EXPECT_EQ(null.bits(), nullptr);
}

TEST(Frame, AFrameHandedToAnotherThreadNeverChangesThere)
{
    Frame canvas = Frame::allocate(64, 64, PixelFormat::Argb32Premultiplied);
    canvas.fill(0u);
    for (std::uint32_t round = 1; round <= 200; ++round) {
        const Frame handed = canvas;
        // Round 1 must see 0 and round 2 must see 1. One pixel of the new fill is enough to fail:
        // a value ORed with `round` is at least `round`, so it cannot equal round - 1.
        std::uint32_t seen = 0;
        std::thread reader([&handed, &seen] {
            for (std::uint32_t y = 0; y < handed.height(); ++y)
                seen |= handed.pixel(y, y);
        });
        canvas.fill(round);
        // The join comes before `seen` is read, as the reader writes it without a lock.
        reader.join();
        ASSERT_EQ(seen, round - 1) << "round " << round;
    }
}
