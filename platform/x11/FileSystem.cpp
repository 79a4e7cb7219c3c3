#include "platform/FileSystem.h"

#include "platform/RegularFile.h"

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

// A file open for reading, closed with its owner.
class FileDescriptor final : public RegularFile {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    void setSize(std::uint64_t size) { m_size = size; }

    std::uint64_t size() const override { return m_size; }
    std::variant<std::size_t, ReadFailure> read(std::span<std::uint8_t> buffer) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                return failureOfErrno(errno);
        }
    }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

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

std::variant<std::unique_ptr<RegularFile>, ReadFailure>
openRegularFile(const std::filesystem::path &file)
{
    // Non-blocking, so that a FIFO or a device in the file's place cannot hold the open.
    auto fd = std::make_unique<FileDescriptor>(
        ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd->get() < 0)
        return failureOfErrno(errno);
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0)
        return failureOfErrno(errno);
    // A folder opens for reading on Linux; it is refused here as Windows refuses to open it.
    if (S_ISDIR(info.st_mode))
        return ReadFailure::Folder;
    if (!S_ISREG(info.st_mode))
        return ReadFailure::NotRegularFile;
    fd->setSize(static_cast<std::uint64_t>(info.st_size));
    return fd;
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
