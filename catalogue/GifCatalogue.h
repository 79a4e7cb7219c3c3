#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace catalogue {

inline constexpr int kGifSlotCount = 24;

// One slot holds a name of any length the file system allows, or nothing. Names as pictures are
// downloaded ("My dancing cat animation (1).gif") are often longer than a fixed slot would take,
// and the record keeps a slot's index, never its name.
using GifSlot = std::u16string;

// The picture catalogue: the GIF names found in the current directory at start, filled slots
// contiguous from slot 0.
using GifNameTable = std::array<GifSlot, kGifSlotCount>;

// Clears the table, then fills it with the first 24 GIF entries of `directory` in listing order.
// Returns true when at least one slot was filled, so slot 0 is filled exactly when it returns
// true.
bool LoadGifList(GifNameTable &names, const std::filesystem::path &directory = ".");

// A slot is empty when it holds no name; an index outside the table names no slot.
bool isSlotEmpty(const GifNameTable &names, int index);

// The slot a saved index selects at start: itself when it names a filled slot, otherwise 0.
int selectSlot(const GifNameTable &names, int index);

// The slot after `index`, wrapping to 0 past slot 23 or at the first empty slot.
int nextSlot(const GifNameTable &names, int index);

// The name held in slot `index`, empty for an empty slot or an index outside the table.
std::u16string_view slotName(const GifNameTable &names, int index);

} // namespace catalogue
