#include "MascotFolder.h"

#include "platform/DirectorySearch.h"
#include "platform/Folder.h"

#include <algorithm>
#include <system_error>

namespace mascot_folder {
namespace {

std::string utf8(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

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

std::optional<std::string> enter(const std::filesystem::path &folder, const SampleCopy &copySample)
{
    if (folder.empty())
        return "the system names no folder for the user's data";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return "cannot create " + utf8(folder);
    if (!holdsGifFile(folder) && !copySample(folder))
        return "cannot copy the sample into " + utf8(folder);
    std::filesystem::current_path(folder, error);
    if (error)
        return "cannot enter " + utf8(folder);
    return std::nullopt;
}

} // namespace mascot_folder
