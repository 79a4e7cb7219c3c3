#include "platform/Folder.h"

#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(BundledSample, IsCopiedWholeAsAFileItsOwnerMayChange)
{
    TempDir folder;
    ASSERT_TRUE(platform::copyBundledSample(folder.path()));
    const std::string copy = readFile(folder / "mimbly.gif");
    EXPECT_EQ(copy, readFile(TUMBO_SAMPLE));
    EXPECT_GT(copy.size(), 1000u);
    using std::filesystem::perms;
#ifdef _WIN32
    // Windows has only the read-only attribute, which must be clear.
    EXPECT_NE(std::filesystem::status(folder / "mimbly.gif").permissions() & perms::owner_write,
              perms::none);
#else
    EXPECT_EQ(std::filesystem::status(folder / "mimbly.gif").permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
#endif
}

TEST(BundledSample, NeverReplacesAFileOfItsName)
{
    TempDir folder;
    folder.writeFile("mimbly.gif", "the user's own");
    EXPECT_FALSE(platform::copyBundledSample(folder.path()));
    EXPECT_EQ(readFile(folder / "mimbly.gif"), "the user's own");
    EXPECT_FALSE(platform::copyBundledSample(folder / "missing"));
}

TEST(CaseUnits, EachUnitMapsToOneUnitAsTheCaseTableSays)
{
    struct Case {
        char16_t unit;
        char16_t upper;
        char16_t lower;
    };
    const Case cases[] = {
        {u'a', u'A', u'a'},
        {u'G', u'G', u'g'},
        {u'_', u'_', u'_'},
        {u'7', u'7', u'7'},
        {u'\u00e9', u'\u00c9', u'\u00e9'}, // é
        {u'\u00c9', u'\u00c9', u'\u00e9'}, // É
        {u'\u00ff', u'\u0178', u'\u00ff'}, // ÿ, whose capital lies outside Latin-1
        {u'\u03c9', u'\u03a9', u'\u03c9'}, // ω
        {u'\u042f', u'\u042f', u'\u044f'}, // Я
        // ß has no capital of one unit, and a surrogate has no case on its own.
        {u'\u00df', u'\u00df', u'\u00df'},
        {u'\xd83d', u'\xd83d', u'\xd83d'},
        {u'\xde00', u'\xde00', u'\xde00'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_EQ(platform::upperCaseUnit(c.unit), c.upper);
        EXPECT_EQ(platform::lowerCaseUnit(c.unit), c.lower);
    }
}

TEST(MascotFolder, LiesInTheUsersDataFolderUnderTheProgramsName)
{
    // Linux gets a home folder from the test command and Windows (Wine) a profile.
    const std::filesystem::path folder = platform::mascotFolderPath();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    std::u16string name = folder.filename().u16string();
    for (char16_t &unit : name)
        unit = platform::lowerCaseUnit(unit);
    EXPECT_EQ(name, u"tumbo");
}
