#include "GifCatalogue.h"

#include "platform/DirectorySearch.h"

#include <algorithm>

namespace {

bool isValidIndex(int index)
{
    return index >= 0 && index < kGifSlotCount;
}

} // namespace

bool LoadGifList(GifNameTable &names, const std::filesystem::path &directory)
{
    for (auto &slot : names)
        slot.fill(u'\0');

    const auto entries = platform::findGifEntries(directory);
    std::size_t filled = 0;
    for (const auto &entry : entries) {
        if (filled == names.size())
            break;
        if (entry.size() >= kGifSlotUnits)
            continue;
        std::copy(entry.begin(), entry.end(), names[filled].begin());
        ++filled;
    }
    return filled > 0;
}

bool isSlotEmpty(const GifNameTable &names, int index)
{
    return !isValidIndex(index) || names[static_cast<std::size_t>(index)][0] == u'\0';
}

int selectSlot(const GifNameTable &names, int index)
{
    return isSlotEmpty(names, index) ? 0 : index;
}

int nextSlot(const GifNameTable &names, int index)
{
    if (index < -1 || index >= kGifSlotCount - 1)
        return 0;
    return isSlotEmpty(names, index + 1) ? 0 : index + 1;
}

std::u16string_view slotName(const GifNameTable &names, int index)
{
    if (!isValidIndex(index))
        return {};
    const GifSlot &slot = names[static_cast<std::size_t>(index)];
    return {slot.data(), std::char_traits<char16_t>::length(slot.data())};
}
