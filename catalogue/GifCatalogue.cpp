/*
 * Keeps a fixed table of 24 names filled from a directory listing, and answers questions about an
 * index so that even a stale one stays inside the table.
 */
#include "GifCatalogue.h"

#include "platform/DirectorySearch.h"

#include <algorithm>

namespace catalogue {

namespace {

bool isValidIndex(int index)
{
    return index >= 0 && index < kGifSlotCount;
}

} // namespace

bool LoadGifList(GifNameTable &names, const std::filesystem::path &directory)
{
    for (auto &slot : names)
        slot.clear();

    const auto entries = platform::findGifEntries(directory);
    const std::size_t filled = std::min(entries.size(), names.size());
    std::copy_n(entries.begin(), filled, names.begin());
    return filled > 0;
}

bool isSlotEmpty(const GifNameTable &names, int index)
{
    return !isValidIndex(index) || names[static_cast<std::size_t>(index)].empty();
}

int selectSlot(const GifNameTable &names, int index)
{
    // Slot 0 is the answer even when the whole table is empty.
    return isSlotEmpty(names, index) ? 0 : index;
}

int nextSlot(const GifNameTable &names, int index)
{
    // An index of -1 passes and tries slot 0; 23 wraps here, before index + 1 could step past the
    // table or overflow.
    if (index < -1 || index >= kGifSlotCount - 1)
        return 0;
    return isSlotEmpty(names, index + 1) ? 0 : index + 1;
}

std::u16string_view slotName(const GifNameTable &names, int index)
{
    if (!isValidIndex(index))
        return {};
    return names[static_cast<std::size_t>(index)];
}

} // namespace catalogue
