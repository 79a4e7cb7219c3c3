/*
 * Loads a picture file into memory and hands the bytes to the GIF or the still-image decoder,
 * chosen by content and not by file name. Failures on the way to the bytes come back as an
 * ImageStatus beside a null image. An opened image keeps its latest failure in m_lastStatus, which
 * fail sets and lastStatus reads and clears.
 */
#include "Image.h"

#include "GifImage.h"
#include "StillImage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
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

// Owns the descriptor, so every return from open closes it; a copy would close the same number
// twice.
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

} // namespace

Image::~Image() = default;

Image::OpenResult Image::open(const std::filesystem::path &file)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {nullptr, statusOfErrno(errno)};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read even if the name is replaced meanwhile. The errno is translated before the descriptor's
    // destructor can change it.
    if (::fstat(fd.get(), &info) != 0)
        return {nullptr, statusOfErrno(errno)};
    // A directory opens for reading on Linux; reading it as a picture is refused, as Windows does.
    if (!S_ISREG(info.st_mode))
        return {nullptr, S_ISDIR(info.st_mode) ? ImageStatus::AccessDenied
                                               : ImageStatus::UnknownImageFormat};
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc &) {
        return {nullptr, ImageStatus::OutOfMemory};
    }
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, and a signal may interrupt it, so the loop
    // goes on until the size fstat gave is reached. A file that has since shrunk ends it early at
    // n == 0, and the resize below cuts off the unfilled tail.
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {nullptr, statusOfErrno(errno)};
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return fromBytes(std::move(bytes));
}

Image::OpenResult Image::fromBytes(std::vector<std::uint8_t> bytes)
{
    // The size test comes first, so an empty or tiny file goes to StillImage without a read past
    // its end.
    if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return GifImage::create(std::move(bytes));
    return StillImage::create(bytes);
}

ImageStatus Image::lastStatus()
{
    const ImageStatus status = m_lastStatus;
    // Reading clears the status: after one failure the first call returns it and the next returns
    // Ok.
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
    // Each pixel is read as four bytes, so the frame must be in a 32-bit format.
    return reinterpret_cast<const std::uint32_t *>(frame.constScanLine(y))[x];
}

} // namespace platform
