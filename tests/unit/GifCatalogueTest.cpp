/*
 * Tests the fixed table of GIF names: how a slot is selected and advanced, and how a directory
 * listing fills the table. The rule tests build tables by hand, while the loading tests create
 * files in a temporary directory, load it and compare the filled slots in order. Filled slots come
 * first and without gaps, and the helpers and the wrap-around back to slot 0 rely on that.
 */
#include "catalogue/GifCatalogue.h"

#include "TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace catalogue {

namespace {

// Fills slots from 0 upwards and leaves the rest empty. The names are all alike because the rules
// under test depend on which slots are filled, not on the text. `filled` is not checked here and
// must not exceed the 24 slots.
GifNameTable tableWithFilledSlots(int filled)
{
    GifNameTable names{};
    for (int i = 0; i < filled; ++i)
        names[static_cast<std::size_t>(i)] = u"a.gif";
    return names;
}

// Stops at the first empty slot, so a name behind a gap would not be returned and a comparison
// with the expected list would fail.
std::vector<std::u16string> filledNames(const GifNameTable &names)
{
    std::vector<std::u16string> result;
    for (int i = 0; i < kGifSlotCount && !isSlotEmpty(names, i); ++i)
        result.emplace_back(slotName(names, i));
    return result;
}

// Looks at the whole table instead of using filledNames(), which would report nothing as soon as
// slot 0 is empty, even with names left behind it.
bool allSlotsEmpty(const GifNameTable &names)
{
    for (const auto &slot : names)
        if (!slot.empty())
            return false;
    return true;
}

} // namespace

TEST(GifCatalogueRules, SelectionAndAdvanceFollowTheFilledSlots)
{
    struct Case {
        int filled;
        int index;
        int selected;
        int next;
    };
    // With 3 filled slots, index 1 selects 1 and advances to 2, index 2 wraps to 0, and index 5
    // falls back to 0 for both. An empty table also answers 0, so the result alone does not prove
    // that the slot holds a name.
    const Case cases[] = {
        {0, 0, 0, 0},   {1, 0, 0, 0},     {3, 1, 1, 2},     {3, 2, 2, 0},
        {3, 5, 0, 0},   {5, 23, 0, 0},    {24, 22, 22, 23}, {24, 23, 23, 0},
        {24, 24, 0, 0}, {24, 1000, 0, 0}, {24, -1, 0, 0},   {24, -7, 0, 0},
    };
    for (const Case &c : cases) {
        const GifNameTable names = tableWithFilledSlots(c.filled);
        SCOPED_TRACE("filled " + std::to_string(c.filled) + ", index " + std::to_string(c.index));
        EXPECT_EQ(selectSlot(names, c.index), c.selected);
        EXPECT_EQ(nextSlot(names, c.index), c.next);
    }
}

TEST(GifCatalogueRules, IndicesOutsideTheTableNameEmptySlots)
{
    const GifNameTable names = tableWithFilledSlots(24);
    EXPECT_FALSE(isSlotEmpty(names, 0));
    EXPECT_FALSE(isSlotEmpty(names, 23));
    EXPECT_TRUE(isSlotEmpty(names, -1));
    EXPECT_TRUE(isSlotEmpty(names, 24));
    EXPECT_TRUE(slotName(names, 24).empty());
}

TEST(LoadGifList, WithoutAListableNameItFailsAndLeavesEverySlotEmpty)
{
    struct Case {
        const char *what;
        std::vector<std::string> files;
        const char *directory;
        int filledBefore;
    };
    const Case cases[] = {
        {"no GIF name", {"notes.txt", "picture.gifx"}, "", 24},
        {"missing directory", {}, "missing", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string &file : c.files)
            dir.writeFile(file);
        // Filled beforehand, so that the check below shows a failed load clearing old names, not
        // merely leaving an empty table as it was.
        GifNameTable names = tableWithFilledSlots(c.filledBefore);
        EXPECT_FALSE(LoadGifList(names, dir / c.directory));
        EXPECT_TRUE(allSlotsEmpty(names));
    }
}

TEST(LoadGifList, ListsEveryMatchingEntryInUpperCasedOrder)
{
    TempDir dir;
    for (const char *name : {"b.GIF", "_c.gif", "a.Gif", ".hidden.gif", "z.png", ".gif"})
        dir.writeFile(name);
    // A directory is listed like a file when its name matches: d.gif is among the expected names.
    std::filesystem::create_directory(dir / "d.gif");

    GifNameTable names{};
    ASSERT_TRUE(LoadGifList(names, dir.path()));
    // '.' < 'A' < 'B' < 'D' < '_' once upper-cased; plain byte order would put '_' before 'a'.
    const std::vector<std::u16string> expected = {u".gif",  u".hidden.gif", u"a.Gif",
                                                  u"b.GIF", u"d.gif",       u"_c.gif"};
    EXPECT_EQ(filledNames(names), expected);
}

#ifdef _WIN32
// Every Windows name is UTF-16 already, and every length gets its slot.
TEST(LoadGifList, NamesOfAnyLengthGetTheirSlotsInListingOrder)
{
    TempDir dir;
    const std::u16string download = u"My dancing cat animation (1).gif"; // 32 code units
    const std::u16string longest = std::u16string(251, u'l') + u".gif";  // the system's limit
    // The emoji takes two UTF-16 units, so this name has 26 + 2 + 4 = 32.
    const std::u16string emoji = std::u16string(26, u'e') + u"\U0001F600.gif";
    const std::u16string accented = u"\u00e9t\u00e9.gif"; // "été"
    // wchar_t is 16 bits wide on Windows, so the units carry over one by one.
    for (const auto &name : {download, longest, emoji, accented})
        dir.writeFile(std::filesystem::path(std::wstring(name.begin(), name.end())));

    GifNameTable names{};
    ASSERT_TRUE(LoadGifList(names, dir.path()));
    // 'E' < 'L' < 'M' < 'É' once upper-cased.
    const std::vector<std::u16string> expected = {emoji, longest, download, accented};
    EXPECT_EQ(filledNames(names), expected);
}
#else
TEST(LoadGifList, NamesOfAnyLengthGetTheirSlotsAndUndecodableOnesArePassedOver)
{
    TempDir dir;
    const std::string download = "My dancing cat animation (1).gif"; // 32 code units
    const std::string longest = std::string(251, 'l') + ".gif";      // 255 bytes, the limit
    dir.writeFile(download);
    dir.writeFile(longest);
    dir.writeFile(std::string(26, 'e') + "\xF0\x9F\x98\x80.gif");
    // These two bytes are not valid UTF-8. Five files are written and four names expected, so this
    // one is passed over without making the load fail.
    dir.writeFile("\xFF\xFE.gif");
    dir.writeFile("\xC3\xA9t\xC3\xA9.gif"); // "été"

    GifNameTable names{};
    ASSERT_TRUE(LoadGifList(names, dir.path()));
    const std::vector<std::u16string> expected = {
        std::u16string(26, u'e') + u"\U0001F600.gif", std::u16string(251, u'l') + u".gif",
        u"My dancing cat animation (1).gif", u"\u00e9t\u00e9.gif"};
    EXPECT_EQ(filledNames(names), expected);
}
#endif

TEST(LoadGifList, KeepsTheFirstTwentyFourInListingOrder)
{
    TempDir dir;
    // Thirty files, created from p29 down to p00, so the expected order is not the order of
    // creation. The zero padding makes text order agree with number order; p24 to p29 find no
    // slot.
    for (int i = 29; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.gif", i);
        dir.writeFile(name);
    }
    GifNameTable names{};
    ASSERT_TRUE(LoadGifList(names, dir.path()));
    const auto listed = filledNames(names);
    ASSERT_EQ(listed.size(), 24u);
    EXPECT_EQ(listed.front(), u"p00.gif");
    EXPECT_EQ(listed.back(), u"p23.gif");
    EXPECT_EQ(nextSlot(names, 23), 0);
}

} // namespace catalogue
