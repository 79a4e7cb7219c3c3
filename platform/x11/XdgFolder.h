#pragma once

#include <filesystem>

namespace platform {

// The mascot folder for these values of XDG_DATA_HOME and HOME: ${XDG_DATA_HOME}/tumbo, where a
// relative or empty XDG_DATA_HOME counts as unset, as the XDG base directory rules say, and
// ~/.local/share/tumbo then. Empty when HOME is needed and unset.
std::filesystem::path xdgMascotFolder(const std::filesystem::path &xdgDataHome,
                                      const std::filesystem::path &home);

} // namespace platform
