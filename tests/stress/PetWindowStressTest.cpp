#include "AnimationFixtures.h"
#include "EventLoop.h"
#include "StressSeed.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "animation/AnimationWorker.h"
#include "platform/Application.h"
#include "platform/x11/QtPetWindow.h"
#include "window/CTumboDlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

constexpr int kCycles = 1000;

// Returns once the X server has handled every request the toolkit has sent so far.
void syncToolkit()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *conn = x11 != nullptr ? x11->connection() : nullptr;
    if (conn != nullptr)
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// Another client of the pet's X server: it reads the window's pixels, and asks the server for the
// exposures a window closing above the pet would cause.
class TestClient {
public:
    TestClient()
        : m_conn(xcb_connect(nullptr, nullptr))
    {}
    ~TestClient() { xcb_disconnect(m_conn); }
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    bool usable() const { return xcb_connection_has_error(m_conn) == 0; }

    // The window's pixel at (x, y) as 0xRRGGBB; none while the window is not on screen.
    std::optional<std::uint32_t> pixel(xcb_window_t window, int x, int y)
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_conn,
            xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        std::optional<std::uint32_t> rgb;
        if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
            const std::uint8_t *bytes = xcb_get_image_data(reply);
            rgb = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16);
        }
        std::free(reply);
        return rgb;
    }

    // The window has no background, so its pixels stay; it is only told to repaint them.
    void expose(xcb_window_t window, int x, int y, int width, int height)
    {
        xcb_clear_area(m_conn, 1, window, static_cast<std::int16_t>(x),
                       static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                       static_cast<std::uint16_t>(height));
        xcb_flush(m_conn);
    }

private:
    xcb_connection_t *m_conn;
};

class PetWindowStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_random.seed(stressSeed());
        ASSERT_TRUE(m_client.usable());

        m_names = fixtures::writeStressCatalogue(m_dir.path());
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }

    void TearDown() override { std::filesystem::current_path(m_previousDir); }

    int chance(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    const char16_t *randomName() { return m_names[static_cast<std::size_t>(chance(6))].c_str(); }

    void runEventLoopFor(int milliseconds)
    {
        QTimer::singleShot(milliseconds, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
    }

    static void send(QWidget *widget, QEvent::Type type, int x, int y, Qt::MouseButton button)
    {
        QMouseEvent event(type, QPointF(x, y), QPointF(x, y), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    // The UI thread stays away from its event loop for a while: how often the window's pixel
    // changed meanwhile. The last frame the UI thread sent may still land once; every further
    // change is the worker's, drawing on the window's own connection.
    int pixelChangesWhileAway(xcb_window_t window, std::chrono::milliseconds length)
    {
        syncToolkit();
        const auto end = std::chrono::steady_clock::now() + length;
        std::optional<std::uint32_t> last = m_client.pixel(window, 1, 0);
        int changes = 0;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(2ms);
            const std::optional<std::uint32_t> now = m_client.pixel(window, 1, 0);
            if (last && now && *now != *last)
                ++changes;
            last = now;
        }
        return changes;
    }

    TempDir m_dir;
    std::filesystem::path m_previousDir;
    std::array<std::u16string, 6> m_names;
    std::mt19937 m_random;
    TestClient m_client;
};

} // namespace

TEST_F(PetWindowStress, TheWorkerDrawsOnItsOwnConnectionWhileTheWindowPaintsAndSwitchesPictures)
{
    window::CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.ShowAfterInit();
    QWidget *widget = platform::toolkitWidget(dlg.window());
    ASSERT_TRUE(runEventLoopUntil([&] { return widget->isVisible(); }));
    const auto window = static_cast<xcb_window_t>(widget->winId());

    int awaySpells = 0;
    int changedWhileAway = 0;
    int exposures = 0;
    int switches = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        switch (chance(9)) {
        case 0: // timer repaints, exposures, the worker's window calls and failure reports
            runEventLoopFor(chance(40));
            break;
        case 1: // the repaint timer's own handler, between two of its periods
            dlg.OnTimer(window::TIMER_REPAINT);
            break;
        case 2: {
            const platform::Rect r = dlg.window().windowRect();
            m_client.expose(window, chance(r.right - r.left), chance(r.bottom - r.top),
                            1 + chance(64), 1 + chance(64));
            ++exposures;
            break;
        }
        case 3:
            send(widget, QEvent::MouseButtonDblClick, 4, 4, Qt::LeftButton);
            send(widget, QEvent::MouseButtonRelease, 4, 4, Qt::LeftButton);
            ++switches;
            break;
        case 4:
            animation::StopAnimation();
            ASSERT_FALSE(animation::g_hAnimThread.joinable()) << "cycle " << cycle;
            if (chance(2) == 0)
                spin(std::chrono::microseconds(chance(3000)));
            ASSERT_TRUE(animation::StartAnimation(randomName())) << "cycle " << cycle;
            ++switches;
            break;
        case 5: // hidden from the tray icon and shown again
            dlg.OnToggleShow();
            runEventLoopFor(chance(20));
            if (!dlg.isPetVisible())
                dlg.OnToggleShow();
            break;
        case 6: { // the pointer over the hover strip, at times dragging the pet
            const bool drag = chance(2) == 0;
            if (drag)
                send(widget, QEvent::MouseButtonPress, 10, 10, Qt::LeftButton);
            for (int i = 0; i < 4; ++i)
                send(widget, QEvent::MouseMove, chance(60), chance(60),
                     drag ? Qt::LeftButton : Qt::NoButton);
            if (drag)
                send(widget, QEvent::MouseButtonRelease, 10, 10, Qt::LeftButton);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
            break;
        }
        case 7:
            if (dlg.isPetVisible()) {
                ++awaySpells;
                changedWhileAway += pixelChangesWhileAway(window, 60ms) >= 2 ? 1 : 0;
            }
            break;
        default: // busy elsewhere, not serving the worker
            spin(std::chrono::microseconds(chance(5000)));
            break;
        }
    }
    dlg.OnDestroy();
    EXPECT_FALSE(animation::g_hAnimThread.joinable());
    std::printf("%d cycles: %d picture switches, %d exposures asked, %d of %d spells away from the "
                "event loop saw the worker's frames reach the screen\n",
                kCycles, switches, exposures, changedWhileAway, awaySpells);
    EXPECT_GT(changedWhileAway, 0);
}

int main(int argc, char **argv)
{
    try {
        // The pet's own X server, which outlives the toolkit's connection to it.
        const XvfbServer server;
        qputenv("DISPLAY", server.display().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
        platform::Application app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
