#include "platform/TrayIcon.h"
#include "platform/win32/Win32TrayIcon.h"

#include <chrono>
#include <gtest/gtest.h>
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

class TrayIconRetry : public testing::Test {
protected:
    // An add that the shell refuses `refusals` times, then takes.
    void refuse(int refusals)
    {
        platform::win32::useTrayAdd(
            [this, refusals](NOTIFYICONDATAW &) { return ++m_calls > refusals; }, 5);
    }
    void TearDown() override
    {
        platform::win32::useTrayAdd(
            [](NOTIFYICONDATAW &data) { return Shell_NotifyIconW(NIM_ADD, &data) != FALSE; }, 3000);
    }
    int m_calls = 0;
};

} // namespace

TEST_F(TrayIconRetry, ARefusedIconIsTriedAgainUntilTheShellTakesItThenNeverAgain)
{
    refuse(3);
    platform::TrayIcon icon;
    icon.add(platform::Icon(), u"tip", [](platform::TrayClick) {});
    pumpUntil([this] { return m_calls == 4; }, 5000);
    EXPECT_EQ(m_calls, 4);
    // Taken: no timer is left to add it a second time.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(m_calls, 4);

    // A new taskbar has lost every icon: it is added once more, once.
    SendMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(m_calls, 5);
}

TEST_F(TrayIconRetry, AShellThatNeverTakesItIsTriedForABoundedTime)
{
    refuse(1000000);
    platform::TrayIcon icon;
    icon.add(platform::Icon(), u"tip", [](platform::TrayClick) {});
    pumpUntil([this] { return m_calls >= 100; }, 5000);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_calls, 100);
}
