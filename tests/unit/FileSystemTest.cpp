/*
 * Tests reading and replacing files against real files, folders, pipes and devices. The reading
 * tests cover the size cap, the kinds of file that are refused, the check of the first bytes and
 * the stop request. The replacing tests compare the file's contents afterwards and count the
 * folder's entries, so a leftover temporary file shows up as well. The tests about files held by
 * another program exist on Windows alone, since they depend on its share modes.
 */
#include "platform/FileSystem.h"

#include "SilentPipe.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

// Names a failure in a test's messages rather than showing its bytes.
void PrintTo(ReadFailure failure, std::ostream *out)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new failure here; until it is named, it prints as its number.
    switch (failure) {
    case ReadFailure::NotFound:
        *out << "NotFound";
        return;
    case ReadFailure::AccessDenied:
        *out << "AccessDenied";
        return;
    case ReadFailure::Folder:
        *out << "Folder";
        return;
    case ReadFailure::NotRegularFile:
        *out << "NotRegularFile";
        return;
    case ReadFailure::Refused:
        *out << "Refused";
        return;
    case ReadFailure::TooLarge:
        *out << "TooLarge";
        return;
    case ReadFailure::OutOfMemory:
        *out << "OutOfMemory";
        return;
    case ReadFailure::Stopped:
        *out << "Stopped";
        return;
    case ReadFailure::Other:
        *out << "Other";
        return;
    }
    *out << "ReadFailure " << static_cast<int>(failure);
}

} // namespace platform

using platform::LongerFile;
using platform::ReadFailure;
using platform::ReadLimits;
using platform::ReadResult;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bytes that differ from one position to the next, so a slice read twice or skipped shows.
Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    // The second term keeps the bytes from repeating every 256 positions. With i * 7 alone the
    // byte at 1 MiB would be 0 like the first one; i / 251 adds 4177 there, which makes it 81, so
    // swapped or repeated slices of a megabyte differ.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

std::string asString(const Bytes &bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string readAll(const std::filesystem::path &file)
{
    // Binary mode matters on Windows, where text mode would turn CR LF into LF and stop at a 0x1A
    // byte, and the pattern contains such values. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts files and folders directly inside the folder, without going into subfolders.
std::ptrdiff_t entriesIn(const std::filesystem::path &folder)
{
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

// The failure a result holds, or none when it holds bytes.
std::optional<ReadFailure> failureOf(const ReadResult &result)
{
    if (const auto *failure = std::get_if<ReadFailure>(&result))
        return *failure;
    return std::nullopt;
}

} // namespace

TEST(ReadRegularFile, ReadsTheFileWithinItsCap)
{
    struct Case {
        const char *what;
        std::size_t size;
        std::uint64_t maxBytes;
        LongerFile longer;
        std::variant<std::size_t, ReadFailure> expected; // how many first bytes, or the failure
    };
    // The sizes sit on both sides of the cap: 10 bytes pass a cap of 10, while 11 either fail as
    // too large or give their first 10, depending on the choice for longer files. The odd 5 and 1
    // added to whole megabytes make the last slice a partial one.
    const Case cases[] = {
        {"empty", 0, 10, LongerFile::Refused, std::size_t{0}},
        {"exactly the cap", 10, 10, LongerFile::Refused, std::size_t{10}},
        {"one past the cap", 11, 10, LongerFile::Refused, ReadFailure::TooLarge},
        {"first bytes of one past the cap", 11, 10, LongerFile::FirstBytes, std::size_t{10}},
        {"several slices", 3 * kMiB + 5, 4 * kMiB, LongerFile::Refused, 3 * kMiB + 5},
        {"first bytes of several slices", 3 * kMiB + 5, 2 * kMiB + 1, LongerFile::FirstBytes,
         2 * kMiB + 1},
        {"several slices past the cap", 3 * kMiB + 5, 2 * kMiB, LongerFile::Refused,
         ReadFailure::TooLarge},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes contents = pattern(c.size);
        dir.writeFile("file.bin", asString(contents));
        const ReadResult result = platform::readRegularFile(
            dir / "file.bin", {.maxBytes = c.maxBytes, .longer = c.longer});
        if (const auto *failure = std::get_if<ReadFailure>(&c.expected)) {
            EXPECT_EQ(failureOf(result), *failure);
            // A case that expects a failure has no size in its variant, so std::get below would
            // throw for it.
            continue;
        }
        const auto expectedSize = static_cast<std::ptrdiff_t>(std::get<std::size_t>(c.expected));
        ASSERT_EQ(failureOf(result), std::nullopt);
        // Comparing contents and not just the length shows that a capped read returns the
        // beginning of the file, with its slices in order.
        EXPECT_EQ(std::get<Bytes>(result),
                  Bytes(contents.begin(), contents.begin() + expectedSize));
    }
}

TEST(ReadRegularFile, OnlyARegularFileIsReadAndNothingElseIsWaitedOn)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.gif");
    // Neither is ever written to: a read that waited for data would hang this test.
    const SilentPipe pipe(dir / "pipe.gif");
#ifdef _WIN32
    // A named pipe whose one instance another client holds refuses a second open.
    const SilentPipe takenPipe(dir / "taken.gif");
    // Keeps the pipe's one instance busy until the handle is closed after the loop, so the
    // reader's own attempt to open it fails. The result still has to be NotRegularFile, not a
    // general failure.
    HANDLE client = ::CreateFileW(takenPipe.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null. Without this client
    // the case would merely repeat the one with the free pipe.
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
#endif
    struct Case {
        const char *what;
        std::filesystem::path file;
        ReadFailure expected;
    };
    // The device case for other systems, /dev/zero, delivers bytes without end. Judged by size it
    // would be TooLarge, so NotRegularFile shows that the kind of file is what decided.
    const Case cases[] = {
        {"missing file", dir / "missing.gif", ReadFailure::NotFound},
        {"missing folder on the path", dir / "no-such-dir" / "x.gif", ReadFailure::NotFound},
        {"a folder", dir / "folder.gif", ReadFailure::Folder},
        {"a pipe nobody writes to", pipe.path(), ReadFailure::NotRegularFile},
#ifdef _WIN32
        {"a pipe whose instance is taken", takenPipe.path(), ReadFailure::NotRegularFile},
        // The null device answers to its name in every folder.
        {"a device", dir / "NUL", ReadFailure::NotRegularFile},
#else
        {"a device", "/dev/zero", ReadFailure::NotRegularFile},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(platform::readRegularFile(c.file, {.maxBytes = 1000})), c.expected);
    }
#ifdef _WIN32
    ::CloseHandle(client);
#endif
}

TEST(ReadRegularFile, TheHeadIsJudgedBeforeTheSizeAndItsBytesAreKept)
{
    TempDir dir;
    struct Case {
        const char *what;
        std::string contents;
        std::uint64_t maxBytes;
        bool accept;
        std::string headSeen;
        std::optional<ReadFailure> expected;
    };
    // The third case breaks both rules: its 20 bytes exceed the cap of 4, and its head is refused.
    // Refused must win, and the check still sees all six bytes of "words ", more than the cap
    // itself allows.
    const Case cases[] = {
        {"accepted", "GIF89a and the rest", 100, true, "GIF89a", std::nullopt},
        {"shorter than the head", "GI", 100, true, "GI", std::nullopt},
        {"refused though too large", "words and more words", 4, false, "words ",
         ReadFailure::Refused},
        {"accepted but too large", "GIF89a and the rest", 10, true, "GIF89a",
         ReadFailure::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.writeFile("file.gif", c.contents);
        std::string seen;
        int asked = 0;
        const ReadResult result = platform::readRegularFile(
            dir / "file.gif", {.maxBytes = c.maxBytes,
                               .headBytes = 6,
                               .acceptHead = [&](std::span<const std::uint8_t> head) {
                                   ++asked;
                                   // The span only views the reader's bytes, so they are copied
                                   // for the comparison after the call.
                                   seen.assign(head.begin(), head.end());
                                   return c.accept;
                               }});
        // The check runs exactly once, even when the file ends before the head is full: "GI" is
        // handed over as two bytes instead of being skipped.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(seen, c.headSeen);
        EXPECT_EQ(failureOf(result), c.expected);
        if (!c.expected) {
            ASSERT_TRUE(std::holds_alternative<Bytes>(result));
            // The bytes taken for the check must also be in the result; a reader that dropped them
            // would return " and the rest".
            EXPECT_EQ(asString(std::get<Bytes>(result)), c.contents);
        }
    }
}

TEST(ReadRegularFile, AStopIsSeenBeforeEachSlice)
{
    TempDir dir;
    dir.writeFile("large.bin", asString(pattern(3 * kMiB)));
    const auto read = [&](const std::function<bool()> &stopped) {
        return platform::readRegularFile(dir / "large.bin",
                                         {.maxBytes = 4 * kMiB, .stopped = stopped});
    };
    int asked = 0;
    // The counter is at least 1 after the increment, so this never asks for a stop. It lets the
    // whole file through and counts how often the reader asks.
    ASSERT_EQ(failureOf(read([&] { return ++asked < 0; })), std::nullopt);
    // Asked again for every slice of a megabyte, not once for the whole file.
    EXPECT_GE(asked, 3);
    // Stops at the first question, at the second and at the last one counted above. Even that last
    // stop must discard what has been read and give Stopped instead of the bytes.
    for (const int stopAt : {1, 2, asked}) {
        SCOPED_TRACE(stopAt);
        int count = 0;
        // Uses >= so that the answer stays true if the reader asks again after the stop.
        EXPECT_EQ(failureOf(read([&] { return ++count >= stopAt; })), ReadFailure::Stopped);
    }
}

TEST(ReplacedFile, TheFileHoldsExactlyTheNewBytesAndNothingIsLeftBeside)
{
    struct Case {
        const char *what;
        std::string before; // empty: no file yet
        std::size_t size;
    };
    // Twelve bytes over forty would leave 28 old ones behind if the file were overwritten without
    // being cut. The empty case checks that a file of no bytes is written, not taken as nothing to
    // do.
    const Case cases[] = {
        {"new file", "", 12},
        {"longer file before", std::string(40, 'x'), 12},
        {"emptied", "old", 0},
        {"several slices", "old", 3 * kMiB + 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the count below can't include files from an earlier one.
        TempDir dir;
        if (!c.before.empty())
            dir.writeFile("config.ini", c.before);
        const Bytes bytes = pattern(c.size);
        ASSERT_TRUE(platform::replaceFile(dir / "config.ini", bytes));
        EXPECT_EQ(readAll(dir / "config.ini"), asString(bytes));
        // One entry means config.ini alone. This also proves that the file exists in the "emptied"
        // case, where readAll would return the same empty string for a missing file.
        EXPECT_EQ(entriesIn(dir.path()), 1);
    }
}

#ifdef _WIN32
// Another program holding a file open without sharing it: reading it is refused at once, and
// replacing it fails with the old contents kept and no temporary file left.
TEST(FileHeldByAnotherProgram, IsNeitherReadNorReplaced)
{
    TempDir dir;
    dir.writeFile("config.ini", "old record");
    const std::filesystem::path file = dir / "config.ini";
    // A share mode of 0 makes Windows refuse other opens of the file while this handle lives, so
    // both calls under test must come before it is closed.
    HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(failureOf(platform::readRegularFile(file, {.maxBytes = 100})),
              ReadFailure::AccessDenied);
    EXPECT_FALSE(platform::replaceFile(file, pattern(12)));
    ::CloseHandle(held);
    // Read after the handle is closed, because readAll would be refused as well while it was held
    // and would return an empty string.
    EXPECT_EQ(readAll(file), "old record");
    EXPECT_EQ(entriesIn(dir.path()), 1);
}

// A scanner, the search indexer or a sync client holds the file for a moment, sharing reads and
// writes but not its deletion, which a rename over it needs: the save waits for it, and a file
// held for good keeps the old record whole.
TEST(FileHeldByAnotherProgram, IsReplacedOnceReleasedAndKeptWholeWhileHeld)
{
    struct Case {
        const char *what;
        bool released;
    };
    for (const Case c : {Case{"released after 300 ms", true}, Case{"never released", false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.writeFile("config.ini", "old record");
        const std::filesystem::path file = dir / "config.ini";
        // FILE_SHARE_DELETE is left out on purpose: others may read and write the file, but can't
        // rename over it until this handle is closed.
        HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread releaser;
        if (c.released)
            releaser = std::thread([held] {
                ::Sleep(300);
                ::CloseHandle(held);
            });
        const Bytes bytes = pattern(12);
        // Runs while the handle is still open. In the first case the other thread closes it after
        // 300 ms, so success requires replaceFile to keep trying for longer than that; in the
        // second it has to give up by itself and return false.
        const bool replaced = platform::replaceFile(file, bytes);
        // A std::thread destroyed while joinable ends the program, so it is joined before the
        // checks. Either branch leaves the handle closed exactly once and before the file is read.
        if (releaser.joinable())
            releaser.join();
        else
            ::CloseHandle(held);
        EXPECT_EQ(replaced, c.released);
        EXPECT_EQ(readAll(file), c.released ? asString(bytes) : "old record");
        // Counted in both cases: giving up must remove the temporary file just as a successful
        // rename uses it up.
        EXPECT_EQ(entriesIn(dir.path()), 1);
    }
}
#endif
