#include "platform/TrayIcon.h"
#include "platform/win32/Win32TrayIcon.h"

#include <chrono>
#include <gtest/gtest.h>
#include <utility>
#include <windows.h>

namespace {

// Runs the thread's messages, the tray window's timers among them, until `done` or `ms` pass.
template<typename Done> void pumpUntil(Done done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
}

// A notification area that keeps its icons as the taskbar does, refuses the first `refusals`
// additions, and may add an icon yet report the addition failed, as a taskbar too slow to answer
// in time does.
class FakeShell {
public:
    enum class Answer { Honest, AddsButReportsFailure };

    FakeShell(int refusals, Answer answer)
        : m_refusals(refusals)
        , m_answer(answer)
    {}

    bool operator()(DWORD message, NOTIFYICONDATAW &)
    {
        switch (message) {
        case NIM_ADD:
            ++adds;
            if (adds <= m_refusals)
                return false;
            // A second icon of the same window and id is refused as a duplicate.
            if (shown)
                return false;
            shown = true;
            return m_answer == Answer::Honest;
        case NIM_MODIFY:
            ++modifies;
            return shown;
        case NIM_DELETE:
            ++deletes;
            return std::exchange(shown, false);
        default:
            return false;
        }
    }

    int adds = 0;
    int modifies = 0;
    int deletes = 0;
    bool shown = false;

private:
    int m_refusals;
    Answer m_answer;
};

class TrayIconRetry : public testing::Test {
protected:
    void use(int refusals, FakeShell::Answer answer)
    {
        m_shell = FakeShell(refusals, answer);
        platform::win32::useTrayShell(
            [this](DWORD message, NOTIFYICONDATAW &data) { return m_shell(message, data); }, 5);
    }
    void TearDown() override
    {
        platform::win32::useTrayShell(
            [](DWORD message, NOTIFYICONDATAW &data) {
                return Shell_NotifyIconW(message, &data) != FALSE;
            },
            3000);
    }
    FakeShell m_shell{0, FakeShell::Answer::Honest};
};

} // namespace

TEST_F(TrayIconRetry, ARefusedIconIsTriedAgainUntilTheShellTakesItThenNeverAgain)
{
    use(3, FakeShell::Answer::Honest);
    {
        platform::TrayIcon icon;
        icon.add(platform::Icon(), u"tip", [](platform::TrayClick) {});
        pumpUntil([this] { return m_shell.adds == 4; }, 5000);
        EXPECT_EQ(m_shell.adds, 4);
        EXPECT_TRUE(m_shell.shown);
        // Taken: no timer is left to add it a second time.
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(m_shell.adds, 4);

        // A new taskbar has lost every icon: it is added once more, once.
        m_shell.shown = false;
        SendMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(m_shell.adds, 5);
        EXPECT_TRUE(m_shell.shown);
    }
    EXPECT_FALSE(m_shell.shown);
}

TEST_F(TrayIconRetry, AShellThatNeverTakesItIsTriedForABoundedTime)
{
    use(1000000, FakeShell::Answer::Honest);
    {
        platform::TrayIcon icon;
        icon.add(platform::Icon(), u"tip", [](platform::TrayClick) {});
        pumpUntil([this] { return m_shell.adds >= 100; }, 5000);
        pumpUntil([] { return false; }, 300);
        EXPECT_EQ(m_shell.adds, 100);
    }
    // Nothing is left in the area, and the end asked for nothing to be left.
    EXPECT_EQ(m_shell.deletes, 1);
    EXPECT_FALSE(m_shell.shown);
}

// At a slow logon the taskbar adds the icon but the add reports failure: the icon is there, so
// it is not added again, and it leaves with the program.
TEST_F(TrayIconRetry, AnIconAddedDespiteAReportedFailureCountsAsAddedAndLeavesWithTheProgram)
{
    use(0, FakeShell::Answer::AddsButReportsFailure);
    {
        platform::TrayIcon icon;
        icon.add(platform::Icon(), u"tip", [](platform::TrayClick) {});
        EXPECT_TRUE(m_shell.shown);
        pumpUntil([] { return false; }, 200);
        EXPECT_EQ(m_shell.adds, 1);
    }
    EXPECT_FALSE(m_shell.shown);
    EXPECT_EQ(m_shell.deletes, 1);
}
