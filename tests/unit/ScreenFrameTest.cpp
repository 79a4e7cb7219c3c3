/*
 * Tests how a frame becomes the image for the screen: laid over a background, scaled by a ratio
 * and cut to an outline. Pictures are made as QImage, turned into frames by toFrame and given to
 * hold; what composed() returns is compared with a QPainter's result, fixed colours or the source
 * pixels. Before the first hold and after clear, composed() is a null image.
 */
#include "platform/x11/ScreenFrame.h"

#include <QPainter>

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// A frame of its own with the picture's pixels, in the frame's format nearest the picture's.
frame::Frame toFrame(const QImage &picture)
{
    // Stays in force for any picture that is neither Argb32 nor Indexed8; the switch converts such
    // a picture to match.
    frame::PixelFormat format = frame::PixelFormat::Argb32Premultiplied;
    QImage source = picture;
    switch (picture.format()) {
    case QImage::Format_ARGB32:
        format = frame::PixelFormat::Argb32;
        break;
    case QImage::Format_Indexed8:
        format = frame::PixelFormat::Indexed8;
        break;
    default:
        source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    }
    frame::Frame frame =
        frame::Frame::allocate(static_cast<std::uint32_t>(source.width()),
                               static_cast<std::uint32_t>(source.height()), format);
    // With no pixel memory to write to, the result is an empty frame.
    std::uint8_t *bits = frame.bits();
    if (bits == nullptr)
        return {};
    // The two strides may differ, so rows are copied singly and by no more than the shorter one.
    const auto rowBytes = std::min(frame.stride(), static_cast<std::size_t>(source.bytesPerLine()));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(bits + static_cast<std::size_t>(y) * frame.stride(), source.constScanLine(y),
                    rowBytes);
    // Indexed pixels are only places in a table, so the table has to go with them.
    if (format == frame::PixelFormat::Indexed8) {
        const QList<QRgb> colours = source.colorTable();
        frame.setColourTable({colours.begin(), colours.end()});
    }
    return frame;
}

// Has no alpha bits; the pixel checks below add 0xFF000000 for the opaque colour.
constexpr std::uint32_t kBackground = 0xFEFEFE;

// The window as it was painted before frames were composed once: the background, then the
// frame drawn over it with a painter.
QImage paintedOverBackground(const QImage &frame)
{
    // A new QImage has undefined pixels, so the fill has to come before the frame is drawn.
    QImage window(frame.size(), QImage::Format_RGB32);
    QPainter painter(&window);
    painter.fillRect(window.rect(), QColor::fromRgb(kBackground));
    painter.drawImage(0, 0, frame);
    return window;
}

// The logical pixel whose device pixels, from its left edge to the next one's, hold `device`.
int logicalPixelOf(int device, qreal ratio)
{
    // Finds the last logical pixel whose left edge is not past `device`. At ratio 2, device pixel
    // 3 gives 1, as pixel 1 starts at 2 and pixel 2 at 4.
    int logical = 0;
    while (platform::toDevicePixels(logical + 1, ratio) <= device)
        ++logical;
    return logical;
}

} // namespace

TEST(ScreenFrame, ComposedPixelsEqualThePainterOnesForEveryKindOfPixel)
{
    std::mt19937 random(7);
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        SCOPED_TRACE(format);
        // Filled as plain ARGB32, because a random colour may exceed its alpha, which
        // premultiplied pixels do not allow. The conversion below premultiplies where needed.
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
        screen.hold(toFrame(frame));
        EXPECT_EQ(screen.composed(), paintedOverBackground(frame));
    }
}

TEST(ScreenFrame, AFrameIsComposedOnceAndANewOneReplacesIt)
{
    QImage first(2, 1, QImage::Format_ARGB32_Premultiplied);
    first.fill(0u);
    platform::ScreenFrame screen(kBackground);
    EXPECT_TRUE(screen.composed().isNull());
    const frame::Frame firstFrame = toFrame(first);
    screen.hold(firstFrame);
    const QImage composed = screen.composed();
    EXPECT_EQ(composed.pixel(0, 0), 0xFF000000u | kBackground);
    screen.hold(firstFrame);
    // The same address shows that holding the same frame again composed nothing new. constBits is
    // used because bits() would detach a shared image and give another address.
    EXPECT_EQ(screen.composed().constBits(), composed.constBits());

    QImage second = first.copy();
    second.setPixel(1, 0, 0xFF102030u);
    screen.hold(toFrame(second));
    EXPECT_EQ(screen.composed().pixel(1, 0), 0xFF102030u);
    EXPECT_EQ(composed.pixel(1, 0), 0xFF000000u | kBackground) << "a frame already taken stays";
    screen.clear();
    EXPECT_TRUE(screen.composed().isNull());
}

TEST(ScreenFrame, OutsideTheOutlineTheCutOutPixelsAreTransparentOrTheBackground)
{
    QImage frame(4, 2, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0xFF102030u);
    // Covers columns 1 and 2 in both rows, so columns 0 and 3 are cut out.
    const QRegion outline(1, 0, 2, 2);
    for (const auto &[cutout, expected] :
         {std::pair{platform::Cutout::Transparent, 0u},
          std::pair{platform::Cutout::Background, 0xFF000000u | kBackground}}) {
        platform::ScreenFrame screen(kBackground, cutout);
        screen.hold(toFrame(frame));
        screen.setOutline(outline);
        const QImage &composed = screen.composed();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(composed.pixel(x, y),
                          outline.contains(QPoint(x, y)) ? 0xFF102030u : expected)
                    << x << "," << y;
    }
}

TEST(ScreenFrame, AtAnyScaleTheOutlineAndThePixelsCutTheSameDevicePixels)
{
    // A figure of scattered pixels, its outline made of its pixels' runs as a mask is.
    std::mt19937 random(3);
    QImage frame(23, 17, QImage::Format_ARGB32_Premultiplied);
    QRegion outline;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool body = random() % 3 != 0;
            // Body pixels are opaque and so never 0, even when the random colour is black. That
            // lets the checks below tell body from gap by comparing with 0.
            frame.setPixel(x, y, body ? 0xFF000000u | (random() & 0xFFFFFFu) : 0u);
            if (body)
                outline += QRect(x, y, 1, 1);
        }
    }
    // Whole ratios repeat pixels evenly, fractional ones give them uneven widths, and 0.5 drops
    // some.
    for (const qreal ratio : {1.0, 2.0, 3.0, 1.5, 1.25, 0.5}) {
        SCOPED_TRACE(ratio);
        platform::ScreenFrame screen(kBackground, platform::Cutout::Transparent);
        screen.setRatio(ratio);
        screen.hold(toFrame(frame));
        screen.setOutline(outline);
        const QImage &composed = screen.composed();
        const QRegion device = platform::toDevicePixels(outline, ratio);
        ASSERT_EQ(composed.size(), screen.size());
        // At ratio 1.5 the sides are 34.5 and 25.5, which round to 35 and 26.
        EXPECT_EQ(composed.size(), QSize(qRound(23 * ratio), qRound(17 * ratio)));
        EXPECT_EQ(composed.devicePixelRatio(), ratio);
        for (int y = 0; y < composed.height(); ++y) {
            for (int x = 0; x < composed.width(); ++x) {
                const QPoint logical(logicalPixelOf(x, ratio), logicalPixelOf(y, ratio));
                // A device pixel must be set exactly where the scaled outline covers it. If the
                // two rounded edges differently, the figure would lose a rim or show a transparent
                // one.
                ASSERT_EQ(device.contains(QPoint(x, y)), composed.pixel(x, y) != 0u)
                    << x << "," << y;
                if (composed.pixel(x, y) != 0u) {
                    // The colour must come unblended from the one logical pixel that covers this
                    // place.
                    ASSERT_EQ(composed.pixel(x, y), frame.pixel(logical)) << x << "," << y;
                }
            }
        }
    }
}
