/*
 * Tests a record of three 32-bit integers on its way to bytes, to disk and back. The byte tests
 * use toStoredBytes and fromStoredBytes alone: twelve little-endian bytes, in which each 0x0A is
 * stored as the pair 0D 0A and such a pair is read back as one byte. The file tests put a file,
 * folder, link or pipe at config.ini, call write or read, and then check the result, the record
 * and what is left in the folder. Where folder permissions matter, asUnprivilegedUser runs the
 * write under an identity that they bind.
 */
#include "catalogue/PositionRecord.h"

#include "SilentPipe.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace catalogue {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readAll(const std::filesystem::path &file)
{
    // Binary mode keeps a stored 0D 0A as two bytes on Windows, where text mode would turn it into
    // one and hide the form under test.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Built from the iterator range, so zero bytes count as content and the length is that of the
// bytes.
std::string asString(const Bytes &bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

#ifndef _WIN32
namespace {

// Runs `work` as a user whom file permissions bind: root writes into any folder. As root, a child
// process takes the identity of "nobody" for it.
bool asUnprivilegedUser(const std::function<bool()> &work)
{
    // A process that is not root is bound by permissions already, so no child is needed.
    if (::geteuid() != 0)
        return work();
    // The identity changes in a child because a process that has given up root cannot take it back
    // for later tests. What the child writes to memory is lost to the parent, so `work` can answer
    // only through its result and the file system.
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs neither the parent's exit handlers nor the
    // remaining tests. Code 0 means that `work` returned true, 1 that it returned false, and 2
    // that the identity could not be changed. The group is set first, since setgid would be
    // refused once setuid had given up root.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Code 2 is reported apart from 1, since a caller that expects false would otherwise pass
    // without `work` having run.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become nobody";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace
#endif

TEST(PositionRecordBytes, StoredFormAndReadFormMatchTheTextModeFile)
{
    struct Case {
        PositionRecord record;
        Bytes stored;
    };
    // 1366 is 0x0556, so its low byte 0x56 comes first. 10 is 0x0A and becomes 0D 0A, making 13
    // bytes in all, while 13 is a 0D with no 0A after it and stays at 12. 2573 is 0x0A0D: the 0D
    // is kept as it is and the 0A gains a 0D of its own, which gives 0D 0D 0A.
    const Case cases[] = {
        {{1366, 100, 2}, {0x56, 0x05, 0, 0, 0x64, 0, 0, 0, 0x02, 0, 0, 0}},
        {{10, 0, 0}, {0x0D, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{13, 0, 0}, {0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{2573, 0, 0}, {0x0D, 0x0D, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0A, 0, 0, 0}},
        {{-1, -1, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        // 0x1A is an ordinary byte both ways, so x = 26 and y = 282 survive a restart.
        {{26, 282, 0}, {0x1A, 0, 0, 0, 0x1A, 0x01, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.record.x) + "," + std::to_string(c.record.y) + "," +
                     std::to_string(c.record.picture));
        EXPECT_EQ(c.record.toStoredBytes(), c.stored);
        EXPECT_EQ(PositionRecord::fromStoredBytes(c.stored), c.record);
    }
}

TEST(PositionRecordBytes, ReadFormTakesTheFirstTwelveYieldedBytes)
{
    struct Case {
        const char *what;
        Bytes file;
        std::optional<PositionRecord> expected;
    };
    // The bytes 1 to 20 all differ, so the expected values show both the byte order and that 13 to
    // 20 are left out. The 0A follows a 09, so no pair forms among them.
    Bytes twenty(20);
    for (std::size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = static_cast<std::uint8_t>(i + 1);
    // The limit counts bytes after pairs have become one: the eleven bytes of "pair counts once"
    // yield ten, too few for a record. A 0D with nothing after it stands for itself, so as the
    // twelfth byte it is the top byte of the third value, 0x0D000000.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"eleven bytes", Bytes(11, 0x01), std::nullopt},
        {"twenty bytes", twenty, PositionRecord{0x04030201, 0x08070605, 0x0C0B0A09}},
        {"pair counts once", {0x0D, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"lone 0D then 0D 0A",
         {0x0D, 0x0D, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         PositionRecord{2573, 0, 0}},
        {"bare 0A as itself", {0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, PositionRecord{10, 0, 0}},
        {"0D as the last byte",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D},
         PositionRecord{0, 0, 0x0D000000}},
        {"pair after the twelfth byte ignored",
         {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x0D, 0x0A},
         PositionRecord{0, 0, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PositionRecord::fromStoredBytes(c.file), c.expected);
    }
}

TEST(PositionRecordBytes, EveryRecordRoundTrips)
{
    std::mt19937 random(12345);
    // Default-constructed, it draws from 0 to the largest std::int32_t; the -1 case in the first
    // table covers negative values.
    std::uniform_int_distribution<std::int32_t> any;
    for (int i = 0; i < 20000; ++i) {
        // Bias toward bytes 0x0A, 0x0D and 0x1A, which the text-mode form treats specially.
        auto pick = [&] {
            const std::int32_t v = any(random);
            // The mask lets `v` change just the low three bits of each byte. In even rounds the 0D
            // and 0A bytes thus range over 0x08 to 0x0F and the 1A byte over 0x18 to 0x1F, so a 0D
            // next to a 0A turns up often.
            return (i % 2) ? v : static_cast<std::int32_t>(0x0D0A1A0Du ^ (v & 0x07070707));
        };
        const PositionRecord record{pick(), pick(), pick()};
        ASSERT_EQ(PositionRecord::fromStoredBytes(record.toStoredBytes()), record);
    }
}

TEST(PositionRecordFile, ReadsFilesOfEveryLength)
{
    TempDir dir;
    // Past 24 bytes, the most a record's bytes can take, the rest of the file is not read.
    for (std::size_t length = 0; length <= 40; ++length) {
        Bytes bytes(length);
        // The values run from 0x20 to at most 0x47, so neither 0A nor 0D occurs, each stored byte
        // yields one, and the threshold is exactly 12.
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(0x20 + i);
        dir.writeFile("config.ini", asString(bytes));
        SCOPED_TRACE(length);
        EXPECT_EQ(PositionRecord::read(dir / "config.ini").has_value(), length >= 12);
    }
}

TEST(PositionRecordFile, MissingOrUnreadableFileGivesNoRecord)
{
    // The same path is in turn nothing, a folder and a pipe, and each must give an empty result.
    TempDir dir;
    EXPECT_FALSE(PositionRecord::read(dir / "config.ini"));
    std::filesystem::create_directory(dir / "config.ini");
    EXPECT_FALSE(PositionRecord::read(dir / "config.ini"));
    // A pipe with no writer would block an ordinary open or read for ever.
    std::filesystem::remove(dir / "config.ini");
    // Declared after `dir`, so the pipe object is destroyed before it.
    const SilentPipe pipe(dir / "config.ini");
    EXPECT_FALSE(PositionRecord::read(pipe.path()));
}

#ifdef _WIN32
// Wine does not enforce a folder's access list, so a Windows program cannot make a folder that
// refuses new files there; scripts/test-windows makes one on the Linux side (an immutable folder
// holding a config.ini) and names it in TUMBO_FOLDER_WITHOUT_NEW_FILES.
TEST(PositionRecordFile, AFolderThatTakesNoNewFileStillGetsItsRecordWrittenInPlace)
{
    const char *folder = std::getenv("TUMBO_FOLDER_WITHOUT_NEW_FILES");
    if (folder == nullptr)
        GTEST_SKIP() << "needs the folder scripts/test-windows makes";
    const std::filesystem::path dir(folder);
    // If the file held this record already, the read after the write would prove nothing. A
    // successful run leaves the record there, so the folder has to be prepared anew for the next
    // one.
    ASSERT_NE(PositionRecord::read(dir / "config.ini"), (PositionRecord{10, 282, 23}));
    const PositionRecord record{10, 282, 23};
    EXPECT_EQ(record.write(dir / "config.ini"), PositionRecord::WriteResult::Written);
    EXPECT_EQ(PositionRecord::read(dir / "config.ini"), record);
    // The failure for a new name also proves that the folder refuses new files, so the write above
    // did go into the existing one.
    EXPECT_EQ(record.write(dir / "other.ini"), PositionRecord::WriteResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.ini"));
}
#else
// Wine, which runs the Windows tests, makes no symbolic link (CreateSymbolicLinkW succeeds and
// makes nothing), so this case runs on Linux alone.

TEST(PositionRecordFile, ALinkedRecordIsWrittenThroughItsLinkAndTheLinkStays)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // name -> target
        const char *target;
        bool targetExists;
    };
    const Case cases[] = {
        {"relative link", {{"config.ini", "real/kept.ini"}}, "real/kept.ini", true},
        {"chain of links",
         {{"config.ini", "hop.ini"}, {"hop.ini", "real/kept.ini"}},
         "real/kept.ini",
         true},
        {"dangling link", {{"config.ini", "real/new.ini"}}, "real/new.ini", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since the cases use the same names.
        TempDir dir;
        std::filesystem::create_directory(dir / "real");
        if (c.targetExists)
            dir.writeFile(c.target, asString(PositionRecord{1, 1, 1}.toStoredBytes()));
        // A relative target is resolved from the folder that holds the link, not from the working
        // directory. It need not exist, which is what the dangling case relies on.
        for (const auto &[name, target] : c.links)
            std::filesystem::create_symlink(target, dir / name);
        const PositionRecord record{10, 20, 3};
        ASSERT_EQ(record.write(dir / "config.ini"), PositionRecord::WriteResult::Written);
        // Renaming a new file onto config.ini would replace the link itself and leave the old
        // target unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "config.ini"));
        EXPECT_EQ(PositionRecord::read(dir / c.target), record);
        EXPECT_EQ(PositionRecord::read(dir / "config.ini"), record);
        // One entry means the record's file and no temporary file beside it; in the dangling case
        // the write itself has created that file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(PositionRecordFile, AFolderThatTakesNoNewFileStillGetsItsRecordWrittenInPlace)
{
    TempDir dir;
    dir.writeFile("config.ini", asString(PositionRecord{1, 2, 3}.toStoredBytes()));
    // This gives 0666. When the tests run as root, the writer is neither owner nor group of the
    // file and needs the write bit for others.
    std::filesystem::permissions(dir / "config.ini", std::filesystem::perms::all &
                                                         ~std::filesystem::perms::others_exec &
                                                         ~std::filesystem::perms::group_exec &
                                                         ~std::filesystem::perms::owner_exec);
    // This gives 0555: the folder can be entered and listed but takes no new name, so the record
    // has to go into the existing file.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const PositionRecord record{10, 282, 23};
    // The lambda returns a bool rather than the WriteResult because the answer may have to travel
    // as a child's exit code.
    EXPECT_TRUE(asUnprivilegedUser(
        [&] { return record.write(dir / "config.ini") == PositionRecord::WriteResult::Written; }));
    EXPECT_EQ(PositionRecord::read(dir / "config.ini"), record);
    EXPECT_FALSE(asUnprivilegedUser(
        [&] { return record.write(dir / "other.ini") == PositionRecord::WriteResult::Written; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.ini"));
    // Without its write bit, an ordinary owner could not remove config.ini from the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
}
#endif

TEST(PositionRecordFile, WriteReplacesTheFileWholeAndLeavesNothingElse)
{
    TempDir dir;
    // A record cut short, as a full disk leaves one: the program's own, and replaced.
    dir.writeFile("config.ini", std::string(5, 'x'));
    const PositionRecord record{10, 282, 23};
    ASSERT_EQ(record.write(dir / "config.ini"), PositionRecord::WriteResult::Written);
    // The leading 10 makes the stored form 13 bytes. A text-mode stream on Windows would put a
    // second 0D before the 0A, and this comparison would show it.
    EXPECT_EQ(readAll(dir / "config.ini"), asString(record.toStoredBytes()));
    EXPECT_EQ(PositionRecord::read(dir / "config.ini"), record);

    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST(PositionRecordFile, FailedWriteKeepsTheOldStateAndLeavesNoTemporaryFile)
{
    TempDir dir;
    // A folder with something in it can neither be opened for writing nor be replaced by renaming
    // a file onto it.
    std::filesystem::create_directories(dir / "config.ini" / "inside");
    // The kind of failure is left open here. The extra parentheses keep the commas inside the
    // braces from separating macro arguments.
    EXPECT_NE((PositionRecord{1, 2, 3}.write(dir / "config.ini")),
              PositionRecord::WriteResult::Written);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config.ini" / "inside"));

    // A missing parent folder is not created: the count below stays at 1, the folder named
    // config.ini.
    EXPECT_EQ((PositionRecord{1, 2, 3}.write(dir / "no-such-folder" / "config.ini")),
              PositionRecord::WriteResult::Failed);
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST(PositionRecordFile, OnlyAMissingFileOrARecordPossiblyCutShortIsReplaced)
{
    struct Case {
        const char *what;
        std::string bytes;
        PositionRecord::WriteResult result;
    };
    const std::string iniText = "[General]\nlanguage=en\nvolume=3\n";
    const std::string record = asString(PositionRecord{1366, 100, 2}.toStoredBytes());
    std::string twelvePairs;
    for (int i = 0; i < 12; ++i)
        twelvePairs += "\r\n";
    // Any file of fewer than twelve bytes may be replaced, whatever it holds, as "abcde" shows.
    // The INI text has 31 bytes, more than the 24 a record can take.
    const Case cases[] = {
        {"a user's INI text", iniText, PositionRecord::WriteResult::NotOurs},
        {"a 1 MB file", std::string(1u << 20, 'a'), PositionRecord::WriteResult::NotOurs},
        {"25 bytes", std::string(25, 'a'), PositionRecord::WriteResult::NotOurs},
        // A record of twelve line feeds, stored as twelve pairs: 24 bytes that read as 12.
        {"24 bytes of twelve CR LF pairs", twelvePairs, PositionRecord::WriteResult::Written},
        {"a 5-byte file", "abcde", PositionRecord::WriteResult::Written},
        {"an empty file", "", PositionRecord::WriteResult::Written},
        {"a real record", record, PositionRecord::WriteResult::Written},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("config.ini", c.bytes);
        // These values differ from the {1366, 100, 2} already stored in the last case, so reading
        // them back proves a replacement.
        EXPECT_EQ((PositionRecord{7, 8, 1}.write(dir / "config.ini")), c.result);
        if (c.result == PositionRecord::WriteResult::NotOurs)
            EXPECT_EQ(readAll(dir / "config.ini"), c.bytes);
        else
            EXPECT_EQ(PositionRecord::read(dir / "config.ini"), (PositionRecord{7, 8, 1}));
    }
}

TEST(PositionRecordFile, ABlockOfTextThatReadsAsMoreThanTwelveBytesIsNotARecord)
{
    std::string crlf;
    for (int i = 0; i < 12; ++i)
        crlf += "\r\n";
    const auto bytes = [](const std::string &text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // Twelve pairs are 24 bytes that yield twelve, the most a record has.
    EXPECT_TRUE(PositionRecord::mayBeRecord(bytes(crlf)));
    // Dropping the first \r leaves a bare 0A, eleven pairs and two letters, which yield 1 + 11 + 2
    // = 14 bytes. The next line needs no pairs to fail: thirteen letters yield thirteen.
    EXPECT_FALSE(PositionRecord::mayBeRecord(bytes(crlf.substr(1) + "ab")));
    EXPECT_FALSE(PositionRecord::mayBeRecord(bytes(std::string(13, 'a'))));
    EXPECT_TRUE(PositionRecord::mayBeRecord(bytes(std::string(12, 'a'))));
}

} // namespace catalogue
