#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every entry of `directory` whose name matches `*.gif` ignoring case: files, directories and
// hidden entries alike. The order is the one an NTFS directory listing gives, names compared by
// their upper-cased UTF-16 form, ties by code units, so the same directory always lists the same
// way. A name without a UTF-16 form is left out (see listFolder). A directory that cannot be read
// gives no entry.
std::vector<std::u16string> findGifEntries(const std::filesystem::path &directory);

// True when `a` lists before `b` in a directory listing (see findGifEntries).
bool listsBefore(std::u16string_view a, std::u16string_view b);

} // namespace platform
