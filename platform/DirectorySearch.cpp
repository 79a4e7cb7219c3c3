/*
 * Lists a folder's GIF names in a repeatable order: listFolder supplies the names, the wildcard
 * test drops the rest, and listsBefore sorts what is left.
 */
#include "DirectorySearch.h"

#include "Folder.h"

#include <algorithm>

namespace platform {
namespace {

bool matchesGifWildcard(std::u16string_view name)
{
    constexpr std::u16string_view extension = u".gif";
    // For a shorter name the unsigned subtraction below would wrap round.
    if (name.size() < extension.size())
        return false;
    const auto tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(),
                      [](char16_t a, char16_t b) { return lowerCaseUnit(a) == b; });
}

} // namespace

bool listsBefore(std::u16string_view a, std::u16string_view b)
{
    const auto byUpper = [](char16_t x, char16_t y) {
        return upperCaseUnit(x) < upperCaseUnit(y);
    };
    // Upper-casing puts "ab" before "a_", since 'B' is 0x42 and '_' is 0x5F; the raw 'b', 0x62,
    // would come after.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byUpper))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byUpper))
        return false;
    // Equal but for case: "A.gif" goes before "a.gif", so only identical names tie in the sort.
    return a < b;
}

std::vector<std::u16string> findGifEntries(const std::filesystem::path &directory)
{
    std::vector<std::u16string> names = listFolder(directory);
    std::erase_if(names, [](const std::u16string &name) { return !matchesGifWildcard(name); });
    std::sort(names.begin(), names.end(), listsBefore);
    return names;
}

} // namespace platform
