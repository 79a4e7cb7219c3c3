#include "XvfbServer.h"

#include <QApplication>

#include <cstdlib>
#include <gtest/gtest.h>

// Tests of what the program sends to an X server run against a real one: an Xvfb of their own,
// started before the application object connects to it and ended with the run.
int main(int argc, char **argv)
{
    const XvfbServer server("640x480x24");
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
