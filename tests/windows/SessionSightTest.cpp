#include "platform/win32/SessionSight.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

// What Windows reports, in order, and whether anybody can see the desktop after each report.
TEST(SessionSight, NobodySeesALockedSessionOrADisplayThatIsOff)
{
    struct Report {
        const char *what;
        bool display;   // a display state, else a session change
        unsigned value; // the state or the change's code
        bool seen;
    };
    const Report reports[] = {
        {"locked", false, WTS_SESSION_LOCK, false},
        {"display off while locked", true, 0, false},
        {"unlocked with the display still off", false, WTS_SESSION_UNLOCK, false},
        {"display on", true, 1, true},
        {"display dimmed", true, 2, true},
        {"a remote connection", false, WTS_REMOTE_CONNECT, true},
        {"display off", true, 0, false},
        {"logged on again elsewhere", false, WTS_SESSION_LOGON, false},
        {"display on", true, 1, true},
        {"locked", false, WTS_SESSION_LOCK, false},
        {"unlocked", false, WTS_SESSION_UNLOCK, true},
    };
    platform::win32::SessionSight sight;
    EXPECT_TRUE(sight.seen());
    for (const Report &report : reports) {
        SCOPED_TRACE(report.what);
        if (report.display)
            sight.displayChanged(report.value);
        else
            sight.sessionChanged(report.value);
        EXPECT_EQ(sight.seen(), report.seen);
    }
}
