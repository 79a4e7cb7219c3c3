#include "AnimationFixtures.h"
#include "DesktopActions.h"
#include "EventLoop.h"
#include "StressSeed.h"
#include "TempDir.h"
#include "Watchdog.h"
#include "animation/AnimationWorker.h"
#include "image/Image.h"
#include "window/CTumboDlg.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each menu or About box stays open a tenth of a second or so, and Wine at times takes a second
// or more to show or close one, so the cycles are fewer than the Linux pet window's.
constexpr int kCycles = 200;

// The scattered picture's side. Wine works out the visible area of every device context against
// the window's region, and with a 96-pixel square's thousands of rectangles, changed every 10 ms,
// that alone kept the UI thread busy for minutes; a few hundred still make every outline change.
constexpr int kScatteredSide = 24;

// The colour of the frame the worker has selected, which it moves on from only once the UI
// thread has shown the last one; none while no picture plays.
std::optional<std::uint32_t> playingColour()
{
    const std::lock_guard state(animation::g_csState);
    const std::lock_guard draw(animation::g_csDraw);
    if (animation::g_pCurImage == nullptr || animation::g_bAnimReady != 1 ||
        animation::g_pCurImage->lastStatus() != image::ImageStatus::Ok)
        return std::nullopt;
    const frame::Frame frame = animation::g_pCurImage->activeFrame();
    if (frame.width() < 2)
        return std::nullopt;
    return frame.pixel(1, 0);
}

class PetWindowThreadStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_random.seed(stressSeed());
        m_names = fixtures::writeStressCatalogue(m_dir.path(), kScatteredSide);
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
    }

    void TearDown() override { std::filesystem::current_path(m_previousDir); }

    int chance(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    const char16_t *randomName() { return m_names[static_cast<std::size_t>(chance(6))].c_str(); }

    // Opens a modal loop through `open` for a while, watching the frames go on meanwhile; at
    // times the picture is switched from inside it, as a display change would. Returns how often
    // the selected frame changed while the loop ran.
    int modalSpell(const std::function<void()> &open)
    {
        std::optional<std::uint32_t> last = playingColour();
        int changes = 0;
        const bool switchInside = chance(3) == 0;
        const int switchAt = chance(10);
        int ticks = 0;
        const ModalSpell spell(std::chrono::milliseconds(20 + chance(150)), [&] {
            const std::optional<std::uint32_t> now = playingColour();
            if (last && now && *now != *last)
                ++changes;
            last = now;
            if (switchInside && ticks++ == switchAt) {
                animation::StopAnimation();
                EXPECT_FALSE(animation::g_hAnimThread.joinable());
                EXPECT_TRUE(animation::StartAnimation(randomName()));
                last.reset();
            }
        });
        open();
        return changes;
    }

    // Opens a modal loop through `open` and keeps it open until the playing picture's frame has
    // changed twice inside it, however long a busy machine takes; the watchdog ends a wait that
    // never ends.
    static void modalSpellUntilFramesGoOn(const std::function<void()> &open)
    {
        std::optional<std::uint32_t> last = playingColour();
        int changes = 0;
        const ModalSpell spell(
            std::chrono::milliseconds(0),
            [&] {
                const std::optional<std::uint32_t> now = playingColour();
                if (last && now && *now != *last)
                    ++changes;
                last = now;
            },
            [&changes] { return changes >= 2; });
        open();
    }

    TempDir m_dir;
    std::filesystem::path m_previousDir;
    std::array<std::u16string, 6> m_names;
    std::mt19937 m_random;
};

} // namespace

TEST_F(PetWindowThreadStress, TheWorkerPlaysThroughTheUiThreadWhileItShowsHidesMovesAndSwitches)
{
    window::CTumboDlg dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.ShowAfterInit();
    ASSERT_TRUE(runEventLoopUntil([&dlg] { return dlg.isPetVisible(); })) << "the pet never showed";

    Watchdog watchdog(120s);
    int switches = 0;
    int modalSpells = 0;
    int spellsWithFrames = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const int action = chance(10);
        watchdog.progress("cycle " + std::to_string(cycle) + ", action " + std::to_string(action));
        switch (action) {
        case 0: // timer repaints, the worker's window calls and failure reports
            runEventLoopFor(std::chrono::milliseconds(chance(40)));
            break;
        case 1: // the repaint timer's own handler, between two of its periods
            dlg.OnTimer(window::TIMER_REPAINT);
            break;
        case 2: // a paint at once, as a window closing above the pet asks for
            paintNow(dlg.window());
            break;
        case 3:
            doubleClick(dlg.window(), {4, 4});
            ++switches;
            break;
        case 4:
            animation::StopAnimation();
            ASSERT_FALSE(animation::g_hAnimThread.joinable()) << "cycle " << cycle;
            ASSERT_EQ(animation::g_bAnimReady, 0) << "cycle " << cycle;
            if (chance(2) == 0)
                spin(std::chrono::microseconds(chance(3000)));
            ASSERT_TRUE(animation::StartAnimation(randomName())) << "cycle " << cycle;
            ++switches;
            break;
        case 5: // hidden from the tray icon and shown again
            dlg.OnToggleShow();
            runEventLoopFor(std::chrono::milliseconds(chance(20)));
            if (!dlg.isPetVisible())
                dlg.OnToggleShow();
            break;
        case 6: { // dragged
            std::vector<platform::Point> moves;
            for (int i = 0; i < 4; ++i)
                moves.push_back({chance(120) - 40, chance(120) - 40});
            drag(dlg.window(), {10, 10}, moves);
            break;
        }
        case 7: // the context menu, left open a while
            ++modalSpells;
            spellsWithFrames += modalSpell([&dlg] { dlg.OnRButtonUp({4, 4}); }) >= 2 ? 1 : 0;
            break;
        case 8: // the About box, left open a while
            ++modalSpells;
            spellsWithFrames += modalSpell([&dlg] { dlg.OnHelpAbout(); }) >= 2 ? 1 : 0;
            break;
        default: // busy elsewhere, not serving the worker
            spin(std::chrono::microseconds(chance(5000)));
            break;
        }
    }
    // Whatever the random spells above caught on a busy machine, the frames of a quick picture go
    // on inside the menu and the About box.
    animation::StopAnimation();
    ASSERT_TRUE(animation::StartAnimation(m_names[0].c_str()));
    watchdog.progress("frames inside the context menu");
    modalSpellUntilFramesGoOn([&dlg] { dlg.OnRButtonUp({4, 4}); });
    watchdog.progress("frames inside the About box");
    modalSpellUntilFramesGoOn([&dlg] { dlg.OnHelpAbout(); });
    watchdog.progress("the pet's end");
    dlg.OnDestroy();
    EXPECT_FALSE(animation::g_hAnimThread.joinable());
    EXPECT_EQ(animation::g_bAnimReady, 0);
    std::printf("%d cycles: %d picture switches, %d of %d spells in a menu or the About box saw "
                "the frames go on\n",
                kCycles, switches, spellsWithFrames, modalSpells);
}
