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
    EXPECT_EQ(std::filesystem::status(folder / "mimbly.gif").permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

TEST(BundledSample, NeverReplacesAFileOfItsName)
{
    TempDir folder;
    folder.writeFile("mimbly.gif", "the user's own");
    EXPECT_FALSE(platform::copyBundledSample(folder.path()));
    EXPECT_EQ(readFile(folder / "mimbly.gif"), "the user's own");
    EXPECT_FALSE(platform::copyBundledSample(folder / "missing"));
}
