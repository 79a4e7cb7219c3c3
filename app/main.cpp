#include "CTumboApp.h"
#include "platform/Application.h"
#include "window/CTumboDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kUsage =
    "Usage: tumbo [--help | --version]\n"
    "A desktop mascot. Plays the GIF pictures of the current directory in a shaped window\n"
    "that stays on top: drag it with the left button, double-click for the next picture,\n"
    "right-click for the menu. Position and picture are kept in ./config.ini.\n";

// Exit statuses besides 0 and the 1 of a catalogue where no picture opens.
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 3;

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        if (std::strcmp(argv[1], "--version") == 0) {
            std::fputs("tumbo 1.0.0.1\n", stdout);
            return 0;
        }
        const bool help = std::strcmp(argv[1], "--help") == 0;
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : kExitUsage;
    }

    if (const auto problem = platform::Application::displayProblem()) {
        std::fprintf(stderr, "tumbo: %s\n", problem->c_str());
        return kExitNoDisplay;
    }
    platform::Application application(argc, argv);
    std::atexit(CTumboDlg::endInterruptedRun);
    CTumboApp app;
    application.onTermination([] { platform::Application::quitEventLoop(); });
    application.onSessionCheckpoint([] { CTumboDlg::checkpointRun(); });
    app.InitInstance();
    return app.exitStatus();
}
