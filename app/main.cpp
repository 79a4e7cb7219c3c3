#include "CTumboApp.h"
#include "MascotFolder.h"
#include "platform/Application.h"
#include "platform/FailureMessage.h"
#include "platform/Folder.h"
#include "platform/SingleInstance.h"
#include "platform/Translation.h"
#include "window/CTumboDlg.h"
#include "window/Texts.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr int kExitBadArgument = 2;
constexpr int kExitNoPicture = 1;
// No X display to show the mascot on, or one that refuses the connection.
constexpr int kExitNoDisplay = 3;

void print(std::FILE *to, std::u16string_view text)
{
    std::fputs(window::toUtf8(text).c_str(), to);
}

std::u16string usage()
{
    const std::string_view folder = platform::mascotFolderForHelp();
    return window::formatText(window::uiText(window::UiText::Usage), {window::fromUtf8(folder)});
}

// How a text names a folder: its UTF-8 form, whatever the system's own.
std::u16string folderName(const std::filesystem::path &folder)
{
    const std::u8string text = folder.u8string();
    return window::fromUtf8(
        std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
}

std::u16string displayLine(const platform::DisplayProblem &problem)
{
    using Kind = platform::DisplayProblem::Kind;
    const std::u16string display = window::fromUtf8(problem.display);
    switch (problem.kind) {
    case Kind::NotSet:
        return std::u16string(window::uiText(window::UiText::NoDisplaySetLine));
    case Kind::Refused:
        return window::formatText(window::uiText(window::UiText::DisplayRefusedLine), {display});
    case Kind::NoScreen:
        return window::formatText(window::uiText(window::UiText::DisplayNoScreenLine), {display});
    case Kind::FewColours:
        return window::formatText(window::uiText(window::UiText::DisplayFewColoursLine),
                                  {display, window::fromUtf8(std::to_string(problem.depth))});
    case Kind::NoTrueColour:
        break;
    }
    return window::formatText(window::uiText(window::UiText::DisplayNoTrueColourLine), {display});
}

std::u16string mascotFolderLine(const mascotfolder::Failure &failure)
{
    using Kind = mascotfolder::Failure::Kind;
    const std::u16string folder = folderName(failure.folder);
    switch (failure.kind) {
    case Kind::NoFolder:
        return std::u16string(window::uiText(window::UiText::MascotFolderNoneLine));
    case Kind::CannotCreate:
        return window::formatText(window::uiText(window::UiText::MascotFolderCreateLine), {folder});
    case Kind::CannotCopySample:
        return window::formatText(window::uiText(window::UiText::MascotFolderSampleLine), {folder});
    case Kind::CannotEnter:
        break;
    }
    return window::formatText(window::uiText(window::UiText::MascotFolderEnterLine), {folder});
}

} // namespace

int main(int argc, char **argv)
{
    // Every line the program writes, the help among them, is in the user's language.
    window::setUiLanguage(platform::userReadsEnglish() ? window::UiLanguage::English
                                                       : window::UiLanguage::Chinese);
    bool inMascotFolder = false;
    for (const std::string &arg : platform::programArguments(argc, argv)) {
        if (arg == "--version") {
            platform::writeToUser(platform::UserOutput::Standard, u"tumbo 1.0.0.1\n");
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            platform::writeToUser(platform::UserOutput::Standard, usage());
            return 0;
        }
        if (arg != "--mascot-folder") {
            platform::writeToUser(
                platform::UserOutput::Error,
                window::formatText(window::uiText(window::UiText::UnknownArgumentLine),
                                   {window::fromUtf8(arg)}) +
                    usage());
            return kExitBadArgument;
        }
        inMascotFolder = true;
    }
    // Started from a menu, or on Windows without a console, nobody reads stderr: a failure
    // that ends the program is shown on the desktop too.
    const bool failuresOnDesktop = inMascotFolder || !platform::hasErrorOutput();

    if (const auto problem = platform::Application::displayProblem()) {
        print(stderr, displayLine(*problem));
        return kExitNoDisplay;
    }
    platform::Application application(argc, argv);
    if (inMascotFolder) {
        if (const auto failure =
                mascotfolder::enter(platform::mascotFolderPath(), platform::copyBundledSample)) {
            const std::u16string line = mascotFolderLine(*failure);
            print(stderr, line);
            platform::showFailure(window::uiText(window::UiText::FailureTitle), line);
            return kExitNoPicture;
        }
    }
    // One pet a folder: a second start shows the running pet and leaves the record to it.
    const auto instance =
        platform::SingleInstance::claim([] { window::CTumboDlg::showRequestedRun(); });
    if (!instance)
        return 0;
    // The toolkit ends the process with status 1 when its X server goes away, as when the
    // session ends; for the mascot that is an ordinary end: the record is saved, the status is 0,
    // and no later exit handler gets to talk to the vanished display.
    application.onDisplayLost([] {
        window::CTumboDlg::displayLostRun();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    CTumboApp app(inMascotFolder ? folderName(platform::mascotFolderPath()) : std::u16string(),
                  failuresOnDesktop);
    application.onTermination([] { platform::Application::quitEventLoop(); });
    application.onSessionCheckpoint([] { window::CTumboDlg::checkpointRun(); });
    // The window system may refuse the program its windows (a session without a desktop): one
    // line says so in the user's language, with the system's own words in brackets, and the
    // status of a display the program cannot draw on.
    try {
        app.InitInstance();
    } catch (const std::exception &error) {
        print(stderr, window::formatText(window::uiText(window::UiText::WindowsRefusedLine),
                                         {window::fromUtf8(error.what())}));
        return kExitNoDisplay;
    }
    return app.exitStatus();
}
