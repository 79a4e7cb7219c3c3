#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The program's view of folders: the names they hold, as UTF-16 whatever the system's own form,
// how those names compare, and the sample mascot the program carries. Each backend implements
// these with its own system calls.
namespace platform {

// Every name in `folder`, files, folders and hidden entries alike, in no particular order. A
// name that has no UTF-16 form is left out, because it could not be opened again from one. A
// folder that cannot be read gives no names; one that fails while it is read gives those read
// until then.
std::vector<std::u16string> listFolder(const std::filesystem::path &folder);

// The file-system path of a bare entry name held as UTF-16.
std::filesystem::path fileSystemPath(std::u16string_view name);

// A name's code unit in upper or lower case, one unit for one, as a file system's case table
// maps it; a unit without such a mapping, a surrogate among them, maps to itself.
char16_t upperCaseUnit(char16_t unit);
char16_t lowerCaseUnit(char16_t unit);

// The folder the program plays in when it is started with --mascot-folder, in the user's own
// data folder as the system names it; empty when the system names none.
std::filesystem::path mascotFolderPath();
// How the help text names that folder to the user.
std::string_view mascotFolderForHelp();

// Copies the sample mascot the program carries into `folder` as mimbly.gif, a file its owner
// may change or delete. Returns false when it could not, also when the name is already taken.
bool copyBundledSample(const std::filesystem::path &folder);

} // namespace platform
