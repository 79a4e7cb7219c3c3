#include "IgnoredEvents.h"
#include "platform/PetWindow.h"
#include "platform/x11/QtPetWindow.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window whose every paint draws the frame it holds.
class DrawingEvents final : public IgnoredEvents {
public:
    void OnPaint(platform::FramePainter &painter) override { painter.drawHeldFrame(); }
};

QRgb paintedPixel(const platform::PetWindow &window)
{
    return platform::toolkitWidget(window)->grab().toImage().pixel(4, 3);
}

TEST(PetWindowFrames, AFrameLetGoOfIsNeverPaintedAgain)
{
    DrawingEvents events;
    platform::PetWindow window(events, 0xFEFEFE);
    window.moveWindow(0, 0, 8, 6);
    window.show(platform::Activation::NoActivate);
    frame::Frame red = frame::Frame::allocate(8, 6, frame::PixelFormat::Argb32Premultiplied);
    red.fill(0xFFFF0000u);

    window.holdFrame(red);
    EXPECT_EQ(paintedPixel(window), 0xFFFF0000u);
    // As between one picture's end and the next one's first frame: a paint erases only.
    window.releaseFrame();
    EXPECT_EQ(paintedPixel(window), 0xFFFEFEFEu);
    window.moveWindow(0, 0, 16, 12);
    EXPECT_EQ(paintedPixel(window), 0xFFFEFEFEu);
}

} // namespace
