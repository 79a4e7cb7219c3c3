#pragma once

#include <array>
#include <filesystem>
#include <string_view>

inline constexpr int kGifSlotCount = 24;
inline constexpr int kGifSlotUnits = 32;

// One slot holds a zero-terminated name of at most 31 UTF-16 code units, or nothing.
using GifSlot = std::array<char16_t, kGifSlotUnits>;

// The picture catalogue: the GIF names found in the current directory at start, filled slots
// contiguous from slot 0.
using GifNameTable = std::array<GifSlot, kGifSlotCount>;

// Clears the table, then fills it with the first 24 GIF entries of `directory` in listing order.
// A name too long for a slot is passed over rather than shortened, since a shortened name would
// open another file or none. Returns true when at least one slot was filled, so slot 0 is
// filled exactly when it returns true.
bool LoadGifList(GifNameTable &names, const std::filesystem::path &directory = ".");

// A slot is empty when its first code unit is 0; an index outside the table names no slot.
bool isSlotEmpty(const GifNameTable &names, int index);

// The slot a saved index selects at start: itself when it names a filled slot, otherwise 0.
int selectSlot(const GifNameTable &names, int index);

// The slot after `index`, wrapping to 0 past slot 23 or at the first empty slot.
int nextSlot(const GifNameTable &names, int index);

// The name held in slot `index`, empty for an empty slot or an index outside the table.
std::u16string_view slotName(const GifNameTable &names, int index);
