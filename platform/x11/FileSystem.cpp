#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

ReadFailure failureOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return ReadFailure::NotFound;
    case EACCES:
    case EPERM:
        return ReadFailure::AccessDenied;
    case EISDIR:
        return ReadFailure::Folder;
    case ENOMEM:
        return ReadFailure::OutOfMemory;
    default:
        return ReadFailure::Other;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Fills `buffer` from `filled` on until it is full or the file ends, in slices small enough that
// a stop is seen within milliseconds. Returns how far it is filled, or why reading failed.
std::variant<std::size_t, ReadFailure> readUpTo(int fd, std::vector<std::uint8_t> &buffer,
                                                std::size_t filled,
                                                const std::function<bool()> &stopped)
{
    constexpr std::size_t kSlice = 1u << 20;
    while (filled < buffer.size()) {
        if (stopped && stopped())
            return ReadFailure::Stopped;
        const std::size_t wanted = std::min(kSlice, buffer.size() - filled);
        const ssize_t n = ::read(fd, buffer.data() + filled, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failureOfErrno(errno);
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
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

// The file a chain of symbolic links ends at, existing or not, so that replacing a file keeps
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

// When the folder takes no new file but the file itself is writable, it is overwritten where it
// stands: not atomic, but its new contents are kept.
bool writeInPlace(const std::filesystem::path &file, std::span<const std::uint8_t> bytes)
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

ReadResult readRegularFile(const std::filesystem::path &file, const ReadLimits &limits)
{
    // Non-blocking, so that a FIFO or a device in the file's place cannot hold the open.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return failureOfErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return failureOfErrno(errno);
    // A folder opens for reading on Linux; it is refused here as Windows refuses to open it.
    if (S_ISDIR(info.st_mode))
        return ReadFailure::Folder;
    if (!S_ISREG(info.st_mode))
        return ReadFailure::NotRegularFile;

    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    if (limits.acceptHead) {
        bytes.resize(limits.headBytes);
        const auto head = readUpTo(fd.get(), bytes, 0, limits.stopped);
        if (const auto *failure = std::get_if<ReadFailure>(&head))
            return *failure;
        filled = std::get<std::size_t>(head);
        if (!limits.acceptHead(std::span(bytes.data(), filled)))
            return ReadFailure::Refused;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (limits.longer == LongerFile::Refused && size > limits.maxBytes)
        return ReadFailure::TooLarge;

    try {
        // One byte more than the file claims, so a file that grew since fstat is still capped.
        bytes.resize(static_cast<std::size_t>(
            std::max<std::uint64_t>(filled, std::min(size, limits.maxBytes) + 1)));
    } catch (const std::bad_alloc &) {
        return ReadFailure::OutOfMemory;
    }
    const auto rest = readUpTo(fd.get(), bytes, filled, limits.stopped);
    if (const auto *failure = std::get_if<ReadFailure>(&rest))
        return *failure;
    filled = std::get<std::size_t>(rest);
    if (filled > limits.maxBytes) {
        if (limits.longer == LongerFile::Refused)
            return ReadFailure::TooLarge;
        filled = static_cast<std::size_t>(limits.maxBytes);
    }
    bytes.resize(filled);
    return bytes;
}

bool replaceFile(const std::filesystem::path &file, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path target = followLinks(file);
    const auto temporary = temporarySibling(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Only a folder that refuses new files; on a full disk, truncating would lose the file.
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

} // namespace platform
