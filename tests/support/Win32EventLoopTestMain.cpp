#include "platform/Application.h"

#include <gtest/gtest.h>

// Tests of the event loop on Windows run with the program's application object, on the thread
// whose message loop they drive, as the program's UI thread does.
int main(int argc, char **argv)
{
    const platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
