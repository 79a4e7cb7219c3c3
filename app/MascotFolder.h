#pragma once

#include <filesystem>
#include <functional>
#include <optional>

// The folder the installed program lives in when it is started from the desktop (the system
// names it: platform::mascotFolderPath()). People drop their GIFs there and config.ini is kept
// there, so a start from the applications menu never plays or writes in the home folder.
namespace mascotfolder {

// Puts a sample mascot into the folder it is given; false when it could not.
using SampleCopy = std::function<bool(const std::filesystem::path &folder)>;

// Why the folder could not be entered.
struct Failure {
    enum class Kind { NoFolder, CannotCreate, CannotCopySample, CannotEnter };
    Kind kind;
    // The folder; empty for NoFolder, when the system names none.
    std::filesystem::path folder;
    friend bool operator==(const Failure &, const Failure &) = default;
};

// Creates `folder` when it is missing, puts the sample into it when it holds no GIF file the
// catalogue would play (so the first start shows a mascot), and makes it the current directory.
// Returns why it could not.
std::optional<Failure> enter(const std::filesystem::path &folder, const SampleCopy &copySample);

} // namespace mascotfolder
