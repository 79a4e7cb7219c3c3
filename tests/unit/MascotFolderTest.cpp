/*
 * Checks how mascotfolder::enter prepares a picture folder and makes it the current directory.
 * Each test gives it a folder in a temporary place and a callback that copies a sample, then looks
 * at the returned failure, the files on disk and the current directory. An empty result means
 * success. As the current directory belongs to the whole process, the fixture saves it and puts it
 * back.
 */
#include "MascotFolder.h"

#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string readFile(const std::filesystem::path &path)
{
    // Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty
    // string, so a missing file fails the comparison instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test leaves the process's current directory where it found it.
class MascotFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_sample.writeFile("mimbly.gif", "GIF89a sample"); }
    // Runs before the TempDir members are destroyed, so the process is no longer inside m_home at
    // that point.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    // Copies the test's sample as the program copies its own, and notes where it went.
    mascotfolder::SampleCopy copySample()
    {
        // The callback holds a pointer to the fixture and must not outlive the test.
        return [this](const std::filesystem::path &folder) {
            // Noted before the copy, so a failed attempt counts too. An empty list proves that the
            // callback was not called.
            m_copiedInto.push_back(folder);
            std::error_code error;
            // Without an overwrite option, copy_file reports an existing target as an error and
            // returns false, so a file already there is not replaced.
            return std::filesystem::copy_file(m_sample / "mimbly.gif", folder / "mimbly.gif",
                                              error);
        };
    }

    TempDir m_home;
    TempDir m_sample;
    std::vector<std::filesystem::path> m_copiedInto;
    // Initialised while the fixture is built, before a test body can change the directory.
    std::filesystem::path m_previous = std::filesystem::current_path();
};

} // namespace

TEST_F(MascotFolderTest, FirstStartCreatesTheFolderWithTheSampleAndEntersIt)
{
    // None of the parent folders exist yet, so the whole chain has to be created.
    const auto folder = m_home / ".local/share/tumbo";
    EXPECT_EQ(mascotfolder::enter(folder, copySample()), std::nullopt);
    EXPECT_EQ(m_copiedInto, std::vector{folder});
    EXPECT_EQ(readFile(folder / "mimbly.gif"), "GIF89a sample");
    EXPECT_EQ(std::filesystem::current_path(), folder);
}

TEST_F(MascotFolderTest, AFolderWithItsOwnPicturesGetsNoSampleAndKeepsItsFiles)
{
    // The extension must be recognised in either case.
    for (const char *own : {"own.gif", "OWN.GIF"}) {
        SCOPED_TRACE(own);
        TempDir folder;
        folder.writeFile(own, "mine");
        folder.writeFile("config.ini", "record");
        EXPECT_EQ(mascotfolder::enter(folder.path(), copySample()), std::nullopt);
        EXPECT_TRUE(m_copiedInto.empty());
        EXPECT_FALSE(std::filesystem::exists(folder / "mimbly.gif"));
        EXPECT_EQ(readFile(folder / own), "mine");
        EXPECT_EQ(readFile(folder / "config.ini"), "record");
        EXPECT_EQ(std::filesystem::current_path(), folder.path());
    }
}

TEST_F(MascotFolderTest, GifNamesThatAreNoFileToPlayStillGetTheSample)
{
    TempDir folder;
    // A directory, a link to nothing and a longer extension all resemble a GIF by name, but none
    // of them is a picture to play.
    std::filesystem::create_directory(folder / "album.gif");
    // Where the system makes no symbolic links (Wine), the folder alone is the name to skip.
    std::error_code noLinks;
    std::filesystem::create_symlink("gone.gif", folder / "dangling.gif", noLinks);
    folder.writeFile("notes.txt");
    folder.writeFile("picture.gifx");
    EXPECT_EQ(mascotfolder::enter(folder.path(), copySample()), std::nullopt);
    EXPECT_EQ(m_copiedInto, std::vector{folder.path()});
    EXPECT_EQ(readFile(folder / "mimbly.gif"), "GIF89a sample");
}

TEST_F(MascotFolderTest, AFolderThatCannotBeMadeIsReportedAndTheCurrentFolderStays)
{
    // A regular file in the place of the parent makes creating the folder impossible.
    m_home.writeFile("blocker", "a file where the folder would go");
    const auto before = std::filesystem::current_path();
    EXPECT_EQ(mascotfolder::enter(m_home / "blocker/tumbo", copySample()),
              (mascotfolder::Failure{mascotfolder::Failure::Kind::CannotCreate,
                                     m_home / "blocker/tumbo"}));
    // An empty path has its own kind of failure, distinct from a folder that cannot be made.
    EXPECT_EQ(mascotfolder::enter({}, copySample()),
              (mascotfolder::Failure{mascotfolder::Failure::Kind::NoFolder, {}}));
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(MascotFolderTest, ASampleThatCannotBeCopiedIsReportedAndTheCurrentFolderStays)
{
    const auto before = std::filesystem::current_path();
    const auto folder = m_home / "tumbo";
    // The callback refuses at once, and enter must pass that on before it changes the directory.
    EXPECT_EQ(mascotfolder::enter(folder, [](const std::filesystem::path &) { return false; }),
              (mascotfolder::Failure{mascotfolder::Failure::Kind::CannotCopySample, folder}));
    EXPECT_EQ(std::filesystem::current_path(), before);
}
