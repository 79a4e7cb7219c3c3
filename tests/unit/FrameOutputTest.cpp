/*
 * Draws frames and sets outlines through FrameOutput on a real X window, then reads the screen and
 * the window's shape back from the server to compare. The fixture makes the window on the
 * toolkit's connection, wraps it in a QWindow and opens the output on that. Requests take effect
 * later than they are made, so the tests sync the output before reading pixels, outlines, faults
 * or stray events. A non-zero key names a frame or outline that the output may keep and reuse,
 * while key 0 names nothing.
 */
#include "platform/x11/X11FrameOutput.h"
#include "platform/x11/X11Requests.h"

#include <QImage>
#include <QRegion>
#include <QWindow>

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <xcb/shape.h>

namespace {

using platform::x11::FrameOutput;

// A plain X window at the screen's origin, made and mapped on the toolkit's connection, with the
// frame output of its own: nothing but the output draws into it.
class FrameOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xcb_connection_t *conn = platform::x11::toolkitConnection();
        ASSERT_NE(conn, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        m_id = xcb_generate_id(conn);
        // The values must follow the order of the mask bits, not of the flags as written:
        // background pixel first, then override-redirect. The latter keeps a window manager from
        // moving or framing the window, on which pixelAt relies.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, m_id, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn, m_id);
        // The server must have handled the creation before the window is used by its id elsewhere,
        // since separate connections have no order between them.
        platform::x11::syncToolkit();
        m_window.reset(QWindow::fromWinId(m_id));
        m_output = FrameOutput::open(m_window.get());
        ASSERT_NE(m_output, nullptr);
    }

    void TearDown() override
    {
        // The output goes before the window it was opened on. A QWindow made from a foreign id
        // does not own the X window, which is therefore destroyed by hand.
        m_output.reset();
        m_window.reset();
        xcb_destroy_window(platform::x11::toolkitConnection(), m_id);
        platform::x11::syncToolkit();
    }

    // A frame of one colour in the form the window takes.
    QImage frame(QRgb colour) const
    {
        QImage image(200, 100,
                     m_output->depth() == 32 ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    bool draw(const QImage &image, const QRect &area)
    {
        // The cache key is shared by copies of an image and changes when its pixels do, so it can
        // name the contents. The callback returns the full image whichever part is asked for.
        return m_output->drawFrame(static_cast<std::uint64_t>(image.cacheKey()), image.size(), area,
                                   [&image](const QRect &) -> const QImage & { return image; });
    }

    // The pixel on screen, where the window lies at the screen's origin.
    static QRgb pixelAt(int x, int y)
    {
        // An image of the root window includes the visible windows above it, so this reads what is
        // really shown, not what the output believes it drew.
        xcb_connection_t *conn = platform::x11::toolkitConnection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_generic_error_t *error = nullptr;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            &error);
        // This failure does not end the function, so the error and the reply are still freed;
        // without a reply the pixel counts as 0.
        if (error != nullptr)
            ADD_FAILURE() << "X error " << int{error->error_code} << " reading the screen";
        std::free(error);
        const QRgb pixel =
            reply ? *reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply)) : 0;
        std::free(reply);
        // The top byte is dropped because it carries no colour.
        return pixel & 0xFFFFFFu;
    }

    // The window's outline as the server has it, read on the toolkit's connection.
    QRegion outline() const
    {
        // Without this sync, the query on the toolkit's connection could overtake a shape request
        // the output has just made and return the old outline.
        m_output->sync();
        xcb_connection_t *conn = platform::x11::toolkitConnection();
        xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
            conn, xcb_shape_get_rectangles(conn, m_id, XCB_SHAPE_SK_BOUNDING), nullptr);
        QRegion region;
        if (reply != nullptr) {
            const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        std::free(reply);
        return region;
    }

    xcb_window_t m_id = 0;
    std::unique_ptr<QWindow> m_window;
    std::unique_ptr<FrameOutput> m_output;
};

TEST_F(FrameOutputTest, HundredsOfCopiesFromKeptFramesLeaveNothingQueuedOnTheConnection)
{
    const QImage frames[] = {frame(0xFF0000u), frame(0x00FF00u), frame(0x0000FFu)};
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(draw(frames[i % 3], QRect(0, 0, 200, 100)));
    m_output->sync();
    // X can answer every copy with an exposure or no-exposure event, which would pile up over 300
    // copies if nobody read them.
    EXPECT_EQ(m_output->strayEvents(), 0u) << "the server answers copies with events";
    EXPECT_FALSE(m_output->fault());
    // The last round is i = 299, and 299 % 3 = 2 picks the blue frame.
    EXPECT_EQ(pixelAt(10, 10), 0x0000FFu);
}

TEST_F(FrameOutputTest, APartOfAFrameLandsInItsPlaceAndNothingElseIsDrawn)
{
    ASSERT_TRUE(draw(frame(0x102030u), QRect(0, 0, 200, 100)));
    // Frames without a key are not kept, so the part goes as pixels gathered from the frame.
    QImage striped = frame(0x405060u);
    // Each pixel spells its own position, with x in the green byte and y in the blue, so a shifted
    // part shows a wrong colour: (50, 20) must be 0x003214.
    for (int y = 0; y < striped.height(); ++y)
        for (int x = 0; x < striped.width(); ++x)
            striped.setPixel(x, y, 0xFF000000u | static_cast<QRgb>(x << 8 | y));
    ASSERT_TRUE(
        m_output->drawFrame(0, striped.size(), QRect(50, 20, 100, 30),
                            [&striped](const QRect &) -> const QImage & { return striped; }));
    m_output->sync();
    // The part covers columns 50 to 149 and rows 20 to 49. Two opposite corners and a point inside
    // must come from it, and the pixels just beyond its edges must keep the first frame's colour.
    const struct {
        int x, y;
        QRgb expected;
    } cases[] = {{50, 20, 50u << 8 | 20u}, {149, 49, 149u << 8 | 49u}, {99, 30, 99u << 8 | 30u},
                 {49, 20, 0x102030u},      {150, 20, 0x102030u},       {50, 19, 0x102030u},
                 {50, 50, 0x102030u},      {0, 0, 0x102030u}};
    for (const auto &c : cases)
        EXPECT_EQ(pixelAt(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// A region of a few bands, with a hole and a band that touches the window's edges.
QRegion banded()
{
    // The hole takes out columns 30 to 49 of rows 15 to 24, so those rows need two rectangles.
    QRegion region = QRegion(10, 5, 80, 40).subtracted(QRegion(30, 15, 20, 10));
    region += QRect(0, 60, 200, 3);
    region += QRect(150, 70, 50, 30);
    return region;
}

TEST_F(FrameOutputTest, AnOutlineNamedByAKeyCutsTheSamePixelsAsItsRectanglesAndIsKeptUnderIt)
{
    // Besides the full window and the bands, these are the last corner pixel, a pixel wholly
    // outside and a band that runs past both sides, to test clipping.
    const std::vector<QRegion> outlines = {QRegion(0, 0, 200, 100), banded(),
                                           QRegion(199, 99, 1, 1), QRegion(-1, -1, 1, 1),
                                           QRegion(-20, 40, 60, 10) + QRegion(180, 40, 60, 10)};
    std::vector<QRegion> sent;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        m_output->setShape(outlines[i], 0);
        sent.push_back(outline());
        // Both sides are cut to the window, since whatever lies outside it cannot be seen.
        EXPECT_EQ(sent[i] & QRegion(0, 0, 200, 100), outlines[i] & QRegion(0, 0, 200, 100))
            << "outline " << i << " sent as rectangles";
        m_output->setShape(outlines[i], 100 + i);
        EXPECT_EQ(outline(), sent[i]) << "outline " << i << " named by a key";
    }
    // Once kept, the key alone gives the outline back, whatever region comes with it.
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        // The small square is a decoy: it would show up as the outline if the region were used
        // instead of the kept one.
        m_output->setShape(QRegion(5, 5, 1, 1), 100 + i);
        EXPECT_EQ(outline(), sent[i]) << "kept outline " << i;
    }
    // An empty outline shows nothing, named or not.
    m_output->setShape(QRegion(), 99);
    EXPECT_TRUE(outline().isEmpty());
    m_output->forgetFrames();
    // Key 101 named the banded outline before; getting the square now proves that forgetFrames
    // drops outlines as well as frames.
    m_output->setShape(QRegion(5, 5, 1, 1), 101);
    EXPECT_EQ(outline(), QRegion(5, 5, 1, 1)) << "an outline forgotten is sent anew";
    EXPECT_FALSE(m_output->fault());
    EXPECT_EQ(m_output->strayEvents(), 0u);
}

TEST_F(FrameOutputTest, OnlyAKeptFrameDrawnLastIsTheBackground)
{
    const QImage red = frame(0xFF0000u);
    const QImage green = frame(0x00FF00u);
    const auto redKey = static_cast<std::uint64_t>(red.cacheKey());
    const auto greenKey = static_cast<std::uint64_t>(green.cacheKey());
    EXPECT_FALSE(m_output->isBackground(redKey)) << "before any frame";
    ASSERT_TRUE(draw(red, QRect(0, 0, 200, 100)));
    EXPECT_TRUE(m_output->isBackground(redKey));
    ASSERT_TRUE(draw(green, QRect(0, 0, 200, 100)));
    EXPECT_FALSE(m_output->isBackground(redKey)) << "a frame drawn before the last";
    EXPECT_TRUE(m_output->isBackground(greenKey));
    // Key 0 names no frame, so it is not the background even right after a draw.
    EXPECT_FALSE(m_output->isBackground(0));
    m_output->forgetFrames();
    EXPECT_FALSE(m_output->isBackground(greenKey)) << "a frame forgotten";
    m_output->sync();
    EXPECT_FALSE(m_output->fault());
}

TEST_F(FrameOutputTest, AnErrorForOneOfItsRequestsMakesItFailAndDrawNoMore)
{
    ASSERT_TRUE(draw(frame(0xFF0000u), QRect(0, 0, 200, 100)));
    // The window goes away behind the output's back: its next copy names a window that is gone.
    xcb_destroy_window(platform::x11::toolkitConnection(), m_id);
    // The destruction must reach the server before the output's next copy does, or that copy would
    // still succeed.
    platform::x11::syncToolkit();
    // The result is not checked, because X reports errors later; the sync below is what brings the
    // error in.
    draw(frame(0xFF0000u), QRect(0, 0, 200, 100));
    m_output->sync();
    ASSERT_TRUE(m_output->fault());
    EXPECT_NE(m_output->fault()->find("X error"), std::string::npos) << *m_output->fault();
    // The fault lasts: a different frame is refused too.
    EXPECT_FALSE(draw(frame(0x00FF00u), QRect(0, 0, 200, 100)));
}

} // namespace
