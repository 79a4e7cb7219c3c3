/*
 * Turns a frame into a QImage and back for three pixel formats. Equal pixel addresses show that
 * the image uses the frame's own memory, even after the frame is gone.
 */
#include "platform/x11/QtFrame.h"

#include <gtest/gtest.h>

TEST(QtFrame, TheToolkitReadsTheFramesOwnPixelsAndKeepsThemAlive)
{
    for (const image::PixelFormat format :
         {image::PixelFormat::Argb32Premultiplied, image::PixelFormat::Argb32,
          image::PixelFormat::Indexed8}) {
        SCOPED_TRACE(static_cast<int>(format));
        image::Frame frame = image::Frame::allocate(5, 3, format);
        constexpr QRgb kBlue = 0xFF0000FFu;
        const bool palette = format == image::PixelFormat::Indexed8;
        // An indexed pixel holds a place in the colour table, so 1 selects kBlue from {0, kBlue};
        // the other formats hold the colour itself.
        frame.fill(palette ? 1u : kBlue);
        if (palette)
            frame.setColourTable({0u, kBlue});
        const std::uint8_t *pixels = frame.constBits();
        QImage picture = platform::toQImage(frame);
        frame = image::Frame(); // the picture alone holds the pixels now
        EXPECT_EQ(picture.constBits(), pixels) << "no copy";
        EXPECT_EQ(picture.size(), QSize(5, 3));
        EXPECT_EQ(picture.pixel(4, 2), kBlue);
        EXPECT_EQ(picture.constBits(), pixels) << "reading the colour table copied nothing";

        const image::Frame back = platform::toFrame(picture);
        EXPECT_EQ(back.format(), format);
        EXPECT_EQ(back.pixel(4, 2), kBlue);
    }
}
