#include "PositionRecord.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::size_t kRecordSize = 12;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;

void putInt32(std::array<std::uint8_t, kRecordSize> &record, std::size_t offset, std::int32_t v)
{
    const auto bits = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t getInt32(const std::array<std::uint8_t, kRecordSize> &record, std::size_t offset)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t{record[offset + i]} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

bool writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A name no other writer of this process or another one picks at the same moment.
std::filesystem::path temporarySibling(const std::filesystem::path &file)
{
    static std::atomic<unsigned> counter{0};
    std::string name = file.filename().string();
    name.insert(0, 1, '.');
    name.append(".tmp-").append(std::to_string(::getpid()));
    name.append(1, '-').append(std::to_string(counter++));
    return file.parent_path() / name;
}

// The file a chain of symbolic links ends at, existing or not, so that replacing the record keeps
// the user's link. Gives up after as many links as the kernel follows.
std::filesystem::path followLinks(std::filesystem::path file)
{
    constexpr int kMaxLinks = 40;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
            return file;
        const std::filesystem::path link = std::filesystem::read_symlink(file, error);
        if (error)
            return file;
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    return file;
}

// When the folder takes no new file but the record itself is writable, it is overwritten where it
// stands: not atomic, but the position is kept.
bool writeInPlace(const std::filesystem::path &file, const std::vector<std::uint8_t> &bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool written =
        regular && ::ftruncate(fd, 0) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

} // namespace

std::vector<std::uint8_t> PositionRecord::toStoredBytes() const
{
    std::array<std::uint8_t, kRecordSize> record{};
    putInt32(record, 0, x);
    putInt32(record, 4, y);
    putInt32(record, 8, picture);

    std::vector<std::uint8_t> stored;
    stored.reserve(2 * kRecordSize);
    for (const std::uint8_t byte : record) {
        if (byte == kLineFeed)
            stored.push_back(kCarriageReturn);
        stored.push_back(byte);
    }
    return stored;
}

std::optional<PositionRecord> PositionRecord::fromStoredBytes(std::span<const std::uint8_t> bytes)
{
    std::array<std::uint8_t, kRecordSize> record{};
    std::size_t yielded = 0;
    for (std::size_t i = 0; i < bytes.size() && yielded < kRecordSize; ++i) {
        if (bytes[i] == kCarriageReturn && i + 1 < bytes.size() && bytes[i + 1] == kLineFeed)
            ++i;
        record[yielded++] = bytes[i];
    }
    if (yielded < kRecordSize)
        return std::nullopt;
    return PositionRecord{getInt32(record, 0), getInt32(record, 4), getInt32(record, 8)};
}

std::optional<PositionRecord> PositionRecord::read(const std::filesystem::path &file)
{
    // Non-blocking and regular files only, so a FIFO in the record's place cannot hold the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Twelve record bytes take at most 24 file bytes.
    std::array<std::uint8_t, 2 * kRecordSize> buffer{};
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return fromStoredBytes(std::span(buffer.data(), got));
}

bool PositionRecord::write(const std::filesystem::path &file) const
{
    const std::filesystem::path target = followLinks(file);
    const std::vector<std::uint8_t> bytes = toStoredBytes();
    const auto temporary = temporarySibling(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Only a folder that refuses new files; on a full disk, truncating would lose the record.
        if (errno == EACCES || errno == EPERM)
            return writeInPlace(target, bytes);
        return false;
    }
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
