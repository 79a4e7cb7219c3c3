#include "MascotFolder.h"

#include "platform/DirectorySearch.h"
#include "platform/Folder.h"

#include <algorithm>
#include <system_error>

namespace mascotfolder {
namespace {

// A name the catalogue lists that is a file, or a link to one: a folder or a FIFO under a GIF's
// name would leave nothing to play.
bool holdsGifFile(const std::filesystem::path &folder)
{
    const auto names = platform::findGifEntries(folder);
    return std::any_of(names.begin(), names.end(), [&folder](const std::u16string &name) {
        std::error_code error;
        return std::filesystem::is_regular_file(folder / platform::fileSystemPath(name), error);
    });
}

} // namespace

std::optional<Failure> enter(const std::filesystem::path &folder, const SampleCopy &copySample)
{
    if (folder.empty())
        return Failure{Failure::Kind::NoFolder, {}};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return Failure{Failure::Kind::CannotCreate, folder};
    if (!holdsGifFile(folder) && !copySample(folder))
        return Failure{Failure::Kind::CannotCopySample, folder};
    std::filesystem::current_path(folder, error);
    if (error)
        return Failure{Failure::Kind::CannotEnter, folder};
    return std::nullopt;
}

} // namespace mascotfolder
