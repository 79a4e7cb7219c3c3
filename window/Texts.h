#pragma once

#include "image/ImageStatus.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace window {

// Every text the user sees, named by where it appears. Each has its Chinese original, the
// mascot's own language, and its English translation in one table (Texts.cpp), which does not
// build while a text lacks either.
enum class UiText {
    TrayTip,
    MenuTopmost,
    MenuContact,
    MenuHelp,
    MenuExit,
    MenuShowHide,
    AboutNameLine,
    AboutCreditLine,
    AboutUsage,
    // The same where the program plays its mascot folder: %1 is that folder.
    AboutUsageInFolder,
    AboutButton,
    // The line on stderr when no picture can be opened: %1 is the picture's name, %2 the reason.
    CannotOpenLine,
    // The line on stderr when "config.ini" is a file of somebody else's, which is left as it is.
    RecordNotOursLine,
    // Why a picture could not be opened, for CannotOpenLine's %2: one for each image status.
    ReasonDamaged,
    ReasonInvalidRequest,
    ReasonOutOfMemory,
    ReasonStopped,
    ReasonNoSuchFile,
    ReasonFileTooLarge,
    ReasonCannotRead,
    ReasonNotAPicture,
    ReasonNoProperty,
    ReasonUnknown,
    // The command line's help: %1 is the mascot folder.
    Usage,
    // An argument the program does not know: %1.
    UnknownArgumentLine,
    // The display cannot be used: %1 is its name, %2 the depth of its screen.
    NoDisplaySetLine,
    DisplayRefusedLine,
    DisplayNoScreenLine,
    DisplayFewColoursLine,
    DisplayNoTrueColourLine,
    // The mascot folder cannot be used: %1 is the folder.
    MascotFolderNoneLine,
    MascotFolderCreateLine,
    MascotFolderSampleLine,
    MascotFolderEnterLine,
    // The window system refused the program its windows: %1 is the system's own words.
    WindowsRefusedLine,
    // The title of the message that shows a failure on the desktop.
    FailureTitle,
    // Not a text: how many there are. New texts go above it, so the table below them grows.
    Count,
};

inline constexpr std::size_t kUiTextCount = static_cast<std::size_t>(UiText::Count);

enum class UiLanguage { Chinese, English };

// Chooses the language of every text from now on; the texts are Chinese until then. Called once
// at start-up, before any other thread runs, with the language the backend found for the user.
void setUiLanguage(UiLanguage language);

// The text in the chosen language.
std::u16string_view uiText(UiText text);
// The text in `language`, whatever the chosen one.
std::u16string_view uiText(UiText text, UiLanguage language);

// `pattern` with each %1 ... %9 replaced by that argument, in one pass, so an argument that
// holds a % sequence stays as it is. A placeholder without an argument stays too.
std::u16string formatText(std::u16string_view pattern,
                          std::initializer_list<std::u16string_view> arguments);

// Why a picture could not be opened, in the chosen language.
std::u16string_view reasonText(image::ImageStatus status);

// A text as UTF-8 bytes, for a terminal; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-8 bytes as a text; each byte of a malformed sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

} // namespace window
