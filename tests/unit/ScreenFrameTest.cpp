#include "platform/ScreenFrame.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <random>

namespace {

constexpr std::uint32_t kBackground = 0xFEFEFE;

// The window as it was painted before frames were composed once: the background, then the
// frame drawn over it with a painter.
QImage paintedOverBackground(const QImage &frame)
{
    QImage window(frame.size(), QImage::Format_RGB32);
    QPainter painter(&window);
    painter.fillRect(window.rect(), QColor::fromRgb(kBackground));
    painter.drawImage(0, 0, frame);
    return window;
}

} // namespace

TEST(ScreenFrame, ComposedPixelsEqualThePainterOnesForEveryKindOfPixel)
{
    std::mt19937 random(7);
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        SCOPED_TRACE(format);
        QImage frame(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                // Transparent, opaque and partly transparent pixels, a third of each.
                const int kind = static_cast<int>(random() % 3);
                const std::uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
                frame.setPixel(x, y, (alpha << 24) | (random() & 0xFFFFFFu));
            }
        }
        frame = frame.convertToFormat(format);
        platform::ScreenFrame screen(kBackground);
        screen.hold(frame);
        EXPECT_EQ(screen.composed(), paintedOverBackground(frame));
    }
}

TEST(ScreenFrame, AFrameIsComposedOnceAndANewOneReplacesIt)
{
    QImage first(2, 1, QImage::Format_ARGB32_Premultiplied);
    first.fill(0u);
    platform::ScreenFrame screen(kBackground);
    EXPECT_TRUE(screen.composed().isNull());
    screen.hold(first);
    const QImage composed = screen.composed();
    EXPECT_EQ(composed.pixel(0, 0), 0xFF000000u | kBackground);
    screen.hold(first);
    EXPECT_EQ(screen.composed().constBits(), composed.constBits());

    QImage second = first.copy();
    second.setPixel(1, 0, 0xFF102030u);
    screen.hold(second);
    EXPECT_EQ(screen.composed().pixel(1, 0), 0xFF102030u);
    EXPECT_EQ(composed.pixel(1, 0), 0xFF000000u | kBackground) << "a frame already taken stays";
    screen.clear();
    EXPECT_TRUE(screen.composed().isNull());
}
