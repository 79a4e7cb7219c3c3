/*
 * Checks which folder xdgMascotFolder() derives from the two paths it is given, where an empty
 * path means that the variable is unset.
 */
#include "platform/x11/XdgFolder.h"

#include <gtest/gtest.h>

TEST(XdgMascotFolder, FollowsXdgDataHomeAndFallsBackToTheHomeFolder)
{
    struct Case {
        const char *what;
        std::filesystem::path xdgDataHome;
        std::filesystem::path home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", "/data/me", "/home/me", "/data/me/tumbo"},
        {"XDG_DATA_HOME with a trailing slash", "/data/me/", "/home/me", "/data/me/tumbo"},
        {"XDG_DATA_HOME unset", "", "/home/me", "/home/me/.local/share/tumbo"},
        {"XDG_DATA_HOME relative, which the XDG rules ignore", "data", "/home/me",
         "/home/me/.local/share/tumbo"},
        {"HOME with a trailing slash and a dot", "", "/home/./me/", "/home/me/.local/share/tumbo"},
        {"neither set", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Paths compare element by element, so a dot left over from "/home/./me/" would make this
        // fail; the result has to come back normalised.
        EXPECT_EQ(platform::xdgMascotFolder(c.xdgDataHome, c.home), c.expected);
    }
}
