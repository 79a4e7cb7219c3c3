#include "platform/Application.h"
#include "platform/ScreenWatcher.h"
#include "platform/TrayIcon.h"
#include "platform/UiCallChannel.h"
#include "platform/win32/Guarded.h"
#include "platform/win32/Win32TrayIcon.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Runs the thread's messages until `done` or a generous limit.
bool pumpUntil(const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
    return true;
}

// The hidden window of the program's class `className` that this process made.
HWND windowOfClass(const wchar_t *className)
{
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, className, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(found, &process);
        if (process == GetCurrentProcessId())
            return found;
    }
    return nullptr;
}

HWND messageWindowOfClass(const wchar_t *className)
{
    return FindWindowExW(HWND_MESSAGE, nullptr, className, nullptr);
}

// Each test throws through one entry point the system calls and reads the debug output.
class EntryPointGuard : public testing::Test {
protected:
    void SetUp() override
    {
        platform::win32::useDebugLog(
            [this](std::wstring_view line) { m_lines.emplace_back(line); });
    }
    void TearDown() override { platform::win32::useDebugLog({}); }

    // Whether one line names `where` and the exception's own words.
    bool logged(const std::wstring &where, const std::wstring &what) const
    {
        for (const std::wstring &line : m_lines)
            if (line.find(where) != std::wstring::npos && line.find(what) != std::wstring::npos)
                return true;
        return false;
    }

    std::vector<std::wstring> m_lines;
};

} // namespace

TEST_F(EntryPointGuard, TheScreenWatcherLogsAFailedChangeAndHearsTheNext)
{
    int changes = 0;
    platform::ScreenWatcher watcher([&changes] {
        if (++changes == 1)
            throw std::runtime_error("first change");
    });
    HWND window = windowOfClass(L"TumboScreenWatcher");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600)), 0);
    EXPECT_TRUE(logged(L"screen watcher", L"first change"));
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_EQ(changes, 2);
}

// A save that fails at the session's end does not keep the program from ending.
TEST_F(EntryPointGuard, TheApplicationEndsTheSessionAfterAFailedSave)
{
    int argc = 1;
    char name[] = "tests";
    char *argv[] = {name, nullptr};
    platform::Application application(argc, argv);
    int ends = 0;
    application.onSessionCheckpoint([] { throw std::bad_alloc(); });
    application.onTermination([&ends] { ++ends; });
    HWND window = windowOfClass(L"TumboApplication");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_TRUE(logged(L"application", L"bad_alloc"));
    SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ends, 1);

    application.onTermination([] { throw std::runtime_error("close"); });
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(logged(L"application", L"close"));
}

TEST_F(EntryPointGuard, TheTrayIconLogsAFailedClickAndTakesTheNext)
{
    platform::win32::useTrayShell([](DWORD, NOTIFYICONDATAW &) { return true; }, 3000);
    int clicks = 0;
    {
        platform::TrayIcon icon;
        icon.add(platform::Icon(), u"tip", [&clicks](platform::TrayClick) {
            if (++clicks == 1)
                throw std::runtime_error("first click");
        });
        HWND window = windowOfClass(L"TumboTrayIconWindow");
        ASSERT_NE(window, nullptr);
        // The shell's report of a click: the icon's id, then the mouse message.
        SendMessageW(window, WM_APP + 100, 102, WM_LBUTTONUP);
        EXPECT_TRUE(logged(L"tray icon", L"first click"));
        SendMessageW(window, WM_APP + 100, 102, WM_LBUTTONUP);
        EXPECT_EQ(clicks, 2);
    }
    platform::win32::useTrayShell(
        [](DWORD message, NOTIFYICONDATAW &data) {
            return Shell_NotifyIconW(message, &data) != FALSE;
        },
        3000);
}

// Posted work runs from the signal window's procedure: one that fails is logged, and the work
// queued behind it still runs.
TEST_F(EntryPointGuard, PostedWorkThatFailsLeavesTheRestOfTheQueueToRun)
{
    platform::UiCallChannel channel;
    ASSERT_NE(messageWindowOfClass(L"TumboEventLoopSignal"), nullptr);
    bool after = false;
    channel.post([] { throw std::runtime_error("posted"); });
    channel.post([&after] { after = true; });
    EXPECT_TRUE(pumpUntil([&after] { return after; }));
    EXPECT_TRUE(logged(L"signal window", L"posted"));
}

// A waited call that fails is thrown again on the calling thread, which the worker guards; on
// the UI thread nothing is left to catch.
TEST_F(EntryPointGuard, AnExceptionGuardedOnAThreadIsLoggedWithItsPlace)
{
    const int answer = platform::win32::guarded(
        L"a test's thread", []() -> int { throw std::logic_error("worker"); }, [] { return 7; });
    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(logged(L"a test's thread", L"worker"));
}
