#include "Image.h"

#include "GifImage.h"
#include "StillImage.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace image {
namespace {

ImageStatus statusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return ImageStatus::FileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ImageStatus::AccessDenied;
    case ENOMEM:
        return ImageStatus::OutOfMemory;
    default:
        return ImageStatus::GenericError;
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

// Enough for every signature below.
constexpr std::size_t kSignatureBytes = 8;

// The pictures a .gif name is played from: GIF itself, and the PNG, JPEG and BMP files that were
// known to hide behind the name.
bool hasPictureSignature(std::span<const std::uint8_t> head)
{
    const auto startsWith = [head](std::initializer_list<std::uint8_t> signature) {
        return head.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), head.begin());
    };
    return startsWith({'G', 'I', 'F'}) ||
           startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ||
           startsWith({0xFF, 0xD8, 0xFF}) || startsWith({'B', 'M'});
}

struct ReadResult {
    ImageStatus status;
    std::size_t filled;
};

// Fills `buffer` from `filled` on until it is full or the file ends, in slices small enough that
// a stop is seen within milliseconds.
ReadResult readUpTo(int fd, std::vector<std::uint8_t> &buffer, std::size_t filled,
                    const StopCheck &stopped)
{
    constexpr std::size_t kSlice = 1u << 20;
    while (filled < buffer.size()) {
        if (stopRequested(stopped))
            return {ImageStatus::Aborted, filled};
        const std::size_t wanted = std::min(kSlice, buffer.size() - filled);
        const ssize_t n = ::read(fd, buffer.data() + filled, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {statusOfErrno(errno), filled};
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    return {ImageStatus::Ok, filled};
}

} // namespace

Image::~Image() = default;

Image::OpenResult Image::open(const std::filesystem::path &file, const StopCheck &stopped)
{
    // Non-blocking, so that a FIFO or a device under a picture's name cannot hold the open.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return {nullptr, statusOfErrno(errno)};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return {nullptr, statusOfErrno(errno)};
    // A directory opens for reading on Linux; reading it as a picture is refused, as Windows does.
    if (!S_ISREG(info.st_mode))
        return {nullptr, S_ISDIR(info.st_mode) ? ImageStatus::AccessDenied
                                               : ImageStatus::UnknownImageFormat};

    std::vector<std::uint8_t> bytes(kSignatureBytes);
    const ReadResult head = readUpTo(fd.get(), bytes, 0, stopped);
    if (head.status != ImageStatus::Ok)
        return {nullptr, head.status};
    bytes.resize(head.filled);
    if (!hasPictureSignature(bytes))
        return {nullptr, ImageStatus::UnknownImageFormat};
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes)
        return {nullptr, ImageStatus::ValueOverflow};

    try {
        // One byte more than the file claims, so a file that grew since fstat is still capped.
        bytes.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size) + 1,
                                             kMaxFileBytes + 1));
    } catch (const std::bad_alloc &) {
        return {nullptr, ImageStatus::OutOfMemory};
    }
    const ReadResult rest = readUpTo(fd.get(), bytes, head.filled, stopped);
    if (rest.status != ImageStatus::Ok)
        return {nullptr, rest.status};
    if (rest.filled > kMaxFileBytes)
        return {nullptr, ImageStatus::ValueOverflow};
    bytes.resize(rest.filled);
    return fromBytes(std::move(bytes), stopped);
}

Image::OpenResult Image::fromBytes(std::vector<std::uint8_t> bytes, const StopCheck &stopped)
{
    if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return GifImage::create(std::move(bytes), kFrameCacheBudget, stopped);
    return StillImage::create(bytes, stopped);
}

ImageStatus Image::lastStatus()
{
    const ImageStatus status = m_lastStatus;
    m_lastStatus = ImageStatus::Ok;
    return status;
}

ImageStatus Image::fail(ImageStatus status)
{
    m_lastStatus = status;
    return status;
}

std::optional<std::uint32_t> Image::pixelOf(const QImage &frame, std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) {
        fail(ImageStatus::InvalidParameter);
        return std::nullopt;
    }
    if (frame.format() == QImage::Format_Indexed8)
        return frame.color(frame.constScanLine(y)[x]);
    return reinterpret_cast<const std::uint32_t *>(frame.constScanLine(y))[x];
}

} // namespace image
