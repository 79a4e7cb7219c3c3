#include "CTumboApp.h"
#include "MascotFolder.h"
#include "platform/Application.h"
#include "platform/Folder.h"
#include "platform/Translation.h"
#include "window/CTumboDlg.h"
#include "window/Texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

namespace {

constexpr int kExitBadArgument = 2;
constexpr int kExitNoPicture = 1;

void printUsage(std::FILE *to)
{
    std::fprintf(
        to,
        "Usage: tumbo [--mascot-folder] [--help | --version]\n"
        "A desktop mascot. Plays the GIF pictures of the current directory in a shaped window\n"
        "that stays on top: drag it with the left button, double-click for the next picture,\n"
        "right-click for the menu. Position and picture are kept in ./config.ini.\n"
        "\n"
        "  --mascot-folder  play in %.*s instead; it is made,\n"
        "                   with the bundled sample, when it holds no GIF (as on the first "
        "start)\n",
        static_cast<int>(platform::mascotFolderForHelp().size()),
        platform::mascotFolderForHelp().data());
}

// The desktop entry and scripts/run start the program this way, so both find the same folder.
bool enterMascotFolder()
{
    const std::filesystem::path folder = platform::mascotFolderPath();
    const auto failure = mascot_folder::enter(folder, platform::copyBundledSample);
    if (failure)
        std::fprintf(stderr, "tumbo: mascot folder: %s\n", failure->c_str());
    return !failure;
}

// How the About box names a folder: its UTF-8 form, whatever the system's own.
std::u16string folderName(const std::filesystem::path &folder)
{
    const std::u8string text = folder.u8string();
    return fromUtf8(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
}

// No X display to show the mascot on, or one that refuses the connection.
constexpr int kExitNoDisplay = 3;

} // namespace

int main(int argc, char **argv)
{
    bool inMascotFolder = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("tumbo 1.0.0.1\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--mascot-folder") != 0) {
            printUsage(stderr);
            return kExitBadArgument;
        }
        inMascotFolder = true;
    }

    if (const auto problem = platform::Application::displayProblem()) {
        std::fprintf(stderr, "tumbo: %s\n", problem->c_str());
        return kExitNoDisplay;
    }
    platform::Application application(argc, argv);
    setUiLanguage(platform::userReadsEnglish() ? UiLanguage::English : UiLanguage::Chinese);
    if (inMascotFolder && !enterMascotFolder())
        return kExitNoPicture;
    // The toolkit ends the process with status 1 when its X server goes away, as when the
    // session ends; for the mascot that is an ordinary end: the record is saved, the status is 0,
    // and no later exit handler gets to talk to the vanished display.
    application.onDisplayLost([] {
        CTumboDlg::displayLostRun();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    CTumboApp app(inMascotFolder ? folderName(platform::mascotFolderPath()) : std::u16string());
    application.onTermination([] { platform::Application::quitEventLoop(); });
    application.onSessionCheckpoint([] { CTumboDlg::checkpointRun(); });
    // The window system may refuse the program its windows (a session without a desktop): one
    // line says so, with the status of a display the program cannot draw on.
    try {
        app.InitInstance();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tumbo: %s\n", error.what());
        return kExitNoDisplay;
    }
    return app.exitStatus();
}
