#include "platform/win32/DisplayScale.h"

#include <gtest/gtest.h>

// A change of scale, as WM_DPICHANGED brings one: every conversion follows the new scale, and the
// same scale again, or no figure, changes nothing.
TEST(DisplayScale, FollowsTheScaleAChangeBringsAndOnlyANewOne)
{
    // With one monitor and no change since the session began, the primary monitor's figure is
    // the system's, and the program starts at it.
    EXPECT_EQ(platform::win32::primaryMonitorDpi(), platform::win32::systemDpi());
    EXPECT_DOUBLE_EQ(platform::win32::displayScale(), platform::win32::primaryMonitorDpi() / 96.0);
    const UINT start = platform::win32::systemDpi();
    ASSERT_GT(start, 0u);
    ASSERT_TRUE(platform::win32::useDpi(start == 192 ? 144 : 192));
    const double scale = platform::win32::displayScale();
    EXPECT_DOUBLE_EQ(scale, start == 192 ? 1.5 : 2.0);
    EXPECT_FALSE(platform::win32::useDpi(start == 192 ? 144 : 192));
    EXPECT_FALSE(platform::win32::useDpi(0));
    EXPECT_DOUBLE_EQ(platform::win32::displayScale(), scale);
    const POINT device = platform::win32::toDevice({10, 20});
    EXPECT_EQ(device.x, static_cast<LONG>(10 * scale));
    EXPECT_EQ(device.y, static_cast<LONG>(20 * scale));
    EXPECT_TRUE(platform::win32::useDpi(96));
    EXPECT_DOUBLE_EQ(platform::win32::displayScale(), 1.0);
}

// Windows before 10 1607 has no GetDpiForSystem: the screen's device context gives the figure
// the newer call gives, which Wine has.
TEST(DisplayScale, TheDeviceContextGivesTheSystemsFigureWhereTheNewerCallIsMissing)
{
    using GetDpiForSystemCall = UINT(WINAPI *)();
    const auto getDpiForSystem = reinterpret_cast<GetDpiForSystemCall>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    ASSERT_NE(getDpiForSystem, nullptr);
    EXPECT_EQ(platform::win32::deviceContextDpi(), getDpiForSystem());
}
