#include "platform/Application.h"

#include <QTimer>

#include <csignal>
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

enum class SignalAt { BeforeItsHandler, BeforeTheLoop };

// Raises SIGTERM at `when` and runs the event loop: ends with status 0 when the signal reached
// the handler and ended the loop, 2 when the loop ran on.
[[noreturn]] void terminateAt(SignalAt when)
{
    int argc = 1;
    char name[] = "tumbo";
    char *argv[] = {name, nullptr};
    platform::Application application(argc, argv);
    if (when == SignalAt::BeforeItsHandler)
        std::raise(SIGTERM);
    bool ended = false;
    application.onTermination([&ended] {
        ended = true;
        platform::Application::quitEventLoop();
    });
    if (when == SignalAt::BeforeTheLoop)
        std::raise(SIGTERM);
    QTimer::singleShot(5000, [] { std::_Exit(2); });
    platform::Application::runEventLoop();
    std::_Exit(ended ? 0 : 3);
}

// Quits the loop before it runs, then runs it twice: the first run ends at once, the second
// runs until its own quit. Status 0 when both did.
[[noreturn]] void quitBeforeTheLoop()
{
    int argc = 1;
    char name[] = "tumbo";
    char *argv[] = {name, nullptr};
    platform::Application application(argc, argv);
    platform::Application::quitEventLoop();
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    QTimer::singleShot(5000, [] { std::_Exit(2); });
    platform::Application::runEventLoop();
    if (timerRan)
        std::_Exit(4);
    QTimer::singleShot(0, [] { platform::Application::quitEventLoop(); });
    platform::Application::runEventLoop();
    std::_Exit(timerRan ? 0 : 5);
}

} // namespace

// A quit asked while no loop runs, as the toolkit would drop it, ends the next run at once and
// only that one.
TEST(ApplicationDeathTest, AQuitBeforeTheLoopEndsItsNextRunOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitBeforeTheLoop(), testing::ExitedWithCode(0), "");
}

// From the moment the toolkit starts, a SIGTERM ends the program through its exit path, whether
// it lands before the program said what it does or before the loop runs.
TEST(ApplicationDeathTest, ASigtermBeforeTheLoopEndsItsFirstRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(terminateAt(SignalAt::BeforeItsHandler), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(terminateAt(SignalAt::BeforeTheLoop), testing::ExitedWithCode(0), "");
}

// The toolkit's exit() when its display goes away comes from inside the event loop; the exit
// at the end of main, or one before the loop runs, is not a lost display.
TEST(ApplicationDeathTest, OnlyAnExitFromInsideTheEventLoopIsALostDisplay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitAt(ExitAt::InsideTheLoop), testing::ExitedWithCode(7), "");
    EXPECT_EXIT(exitAt(ExitAt::BeforeTheLoop), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(exitAt(ExitAt::AfterTheLoop), testing::ExitedWithCode(1), "");
}
