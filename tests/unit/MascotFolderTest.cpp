#include "MascotFolder.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

QString qpath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test leaves the process's current directory where it found it.
class MascotFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sample.writeFile("mimbly.gif", "GIF89a sample");
        m_sampleFile = qpath(m_sample / "mimbly.gif");
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    TempDir m_home;
    TempDir m_sample;
    QString m_sampleFile;
    QString m_previous = QDir::currentPath();
};

} // namespace

TEST(MascotFolderPath, FollowsXdgDataHomeAndFallsBackToTheHomeFolder)
{
    struct Case {
        const char *what;
        QString xdgDataHome;
        QString home;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", QStringLiteral("/data/me"), QStringLiteral("/home/me"),
         QStringLiteral("/data/me/tumbo")},
        {"XDG_DATA_HOME with a trailing slash", QStringLiteral("/data/me/"),
         QStringLiteral("/home/me"), QStringLiteral("/data/me/tumbo")},
        {"XDG_DATA_HOME unset", QString(), QStringLiteral("/home/me"),
         QStringLiteral("/home/me/.local/share/tumbo")},
        {"XDG_DATA_HOME relative, which the XDG rules ignore", QStringLiteral("data"),
         QStringLiteral("/home/me"), QStringLiteral("/home/me/.local/share/tumbo")},
        {"neither set", QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mascot_folder::path(c.xdgDataHome, c.home), c.expected);
    }
}

TEST_F(MascotFolderTest, FirstStartCreatesTheFolderWithTheSampleAndEntersIt)
{
    const auto folder = m_home / ".local/share/tumbo";
    EXPECT_EQ(mascot_folder::enter(qpath(folder), m_sampleFile), std::nullopt);
    EXPECT_EQ(readFile(folder / "mimbly.gif"), "GIF89a sample");
    EXPECT_TRUE(QFileInfo(qpath(folder / "mimbly.gif")).isWritable());
    EXPECT_EQ(std::filesystem::current_path(), folder);
}

TEST_F(MascotFolderTest, AFolderWithItsOwnPicturesGetsNoSampleAndKeepsItsFiles)
{
    for (const char *own : {"own.gif", "OWN.GIF"}) {
        SCOPED_TRACE(own);
        TempDir folder;
        folder.writeFile(own, "mine");
        folder.writeFile("config.ini", "record");
        EXPECT_EQ(mascot_folder::enter(qpath(folder.path()), m_sampleFile), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(folder / "mimbly.gif"));
        EXPECT_EQ(readFile(folder / own), "mine");
        EXPECT_EQ(readFile(folder / "config.ini"), "record");
        EXPECT_EQ(std::filesystem::current_path(), folder.path());
    }
}

TEST_F(MascotFolderTest, AFolderThatCannotBeMadeIsReportedAndTheCurrentFolderStays)
{
    m_home.writeFile("blocker", "a file where the folder would go");
    const QString before = QDir::currentPath();
    const auto failure = mascot_folder::enter(qpath(m_home / "blocker/tumbo"), m_sampleFile);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("blocker/tumbo")));
    EXPECT_TRUE(mascot_folder::enter(QString(), m_sampleFile).has_value());
    EXPECT_EQ(QDir::currentPath(), before);
}
