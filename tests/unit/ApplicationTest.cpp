#include "platform/Application.h"

#include <QTimer>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

enum class ExitAt { BeforeTheLoop, InsideTheLoop, AfterTheLoop };

// Ends the process with exit(1) at `when`; the display-lost handler ends it with status 7.
[[noreturn]] void exitAt(ExitAt when)
{
    int argc = 1;
    char name[] = "tumbo";
    char *argv[] = {name, nullptr};
    platform::Application application(argc, argv);
    application.onDisplayLost([] { std::_Exit(7); });
    if (when != ExitAt::BeforeTheLoop) {
        QTimer::singleShot(0, [when] {
            if (when == ExitAt::InsideTheLoop)
                std::exit(1);
            platform::Application::quitEventLoop();
        });
        platform::Application::runEventLoop();
    }
    std::exit(1);
}

} // namespace

// The toolkit's exit() when its display goes away comes from inside the event loop; the exit
// at the end of main, or one before the loop runs, is not a lost display.
TEST(ApplicationDeathTest, OnlyAnExitFromInsideTheEventLoopIsALostDisplay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitAt(ExitAt::InsideTheLoop), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(exitAt(ExitAt::BeforeTheLoop), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(exitAt(ExitAt::AfterTheLoop), testing::ExitedWithCode(1), "");
}
