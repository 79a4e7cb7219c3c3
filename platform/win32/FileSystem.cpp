#include "platform/FileSystem.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <windows.h>

namespace platform {
namespace {

ReadFailure failureOfError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return ReadFailure::NotFound;
    // A file another program holds open without sharing it cannot be read either, as one the
    // user may not read.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return ReadFailure::AccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ReadFailure::OutOfMemory;
    // A pipe whose every instance is taken is a pipe all the same.
    case ERROR_PIPE_BUSY:
        return ReadFailure::NotRegularFile;
    default:
        return ReadFailure::Other;
    }
}

// A file open for reading or writing, closed with its owner.
class FileHandle final : public RegularFile {
public:
    explicit FileHandle(HANDLE handle)
        : m_handle(handle)
    {}
    ~FileHandle() override { close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    HANDLE get() const { return m_handle; }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    // Closes it now; false when the system reports a failure, which for a file being written can
    // be the last write's.
    bool close()
    {
        const bool closed = !isOpen() || ::CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

    void setSize(std::uint64_t size) { m_size = size; }
    std::uint64_t size() const override { return m_size; }
    std::variant<std::size_t, ReadFailure> read(std::span<std::uint8_t> buffer) override
    {
        DWORD n = 0;
        // A read never asks for more than a slice of a megabyte, well within a DWORD.
        if (!::ReadFile(m_handle, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return failureOfError(::GetLastError());
        return std::size_t{n};
    }

private:
    HANDLE m_handle;
    std::uint64_t m_size = 0;
};

// A folder never opens as a file (the open would need FILE_FLAG_BACKUP_SEMANTICS): it fails with
// ERROR_ACCESS_DENIED, and is told apart by its attributes.
ReadFailure failureOfOpen(const std::filesystem::path &file, DWORD error)
{
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return ReadFailure::Folder;
    }
    return failureOfError(error);
}

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kSlice = 1u << 20;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min(kSlice, bytes.size() - done));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + done, wanted, &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

// A file another program holds for a moment (an antivirus scanner, the search indexer, a sync
// client such as OneDrive) refuses to be replaced with one of these while it is held. A read-only
// file refuses with the same error, for good: waiting for it would only stall each save.
bool isBusy(DWORD error, const std::filesystem::path &file)
{
    if (error == ERROR_SHARING_VIOLATION)
        return true;
    if (error != ERROR_ACCESS_DENIED)
        return false;
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// Renames `from` over `to`, trying again for about a second while `to` is busy, which outlasts
// the scanners' usual hold; the old file is left whole when it stays busy.
bool moveOver(const std::filesystem::path &from, const std::filesystem::path &to)
{
    constexpr int kTries = 20;
    constexpr DWORD kPauseMs = 50;
    for (int tried = 1;; ++tried) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (tried == kTries || !isBusy(::GetLastError(), to))
            return false;
        ::Sleep(kPauseMs);
    }
}

// A name no other writer of this process or another one picks at the same moment.
std::filesystem::path temporarySibling(const std::filesystem::path &file)
{
    static std::atomic<unsigned> counter{0};
    std::wstring name = file.filename().wstring();
    name.insert(0, 1, L'.');
    name.append(L".tmp-").append(std::to_wstring(::GetCurrentProcessId()));
    name.append(1, L'-').append(std::to_wstring(counter++));
    return file.parent_path() / name;
}

// The file a chain of symbolic links ends at, so that replacing a file keeps the user's link; the
// system follows them when it opens the file. A link that cannot be opened, a dangling one among
// them, is replaced where it is named.
std::filesystem::path followLinks(const std::filesystem::path &file)
{
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return file;
    const FileHandle handle(::CreateFileW(file.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.isOpen())
        return file;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handle.get(), final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return file;
        if (length < final.size()) {
            final.resize(length);
            return final;
        }
        final.resize(length);
    }
}

// When the folder takes no new file but the file itself is writable, it is overwritten where it
// stands: not atomic, but its new contents are kept.
bool writeInPlace(const std::filesystem::path &file, std::span<const std::uint8_t> bytes)
{
    FileHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.isOpen())
        return false;
    const bool regular = ::GetFileType(handle.get()) == FILE_TYPE_DISK;
    const bool written = regular && ::SetEndOfFile(handle.get()) && writeAll(handle.get(), bytes) &&
                         ::FlushFileBuffers(handle.get());
    return handle.close() && written;
}

} // namespace

std::variant<std::unique_ptr<RegularFile>, ReadFailure>
openRegularFile(const std::filesystem::path &file)
{
    // Others may read, write, rename or delete the file while it is read, as on Linux, so that a
    // picture being replaced or the record being written is never held up by the program.
    auto handle = std::make_unique<FileHandle>(::CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle->isOpen())
        return failureOfOpen(file, ::GetLastError());
    // Opening a pipe, a console or a device does not wait, but reading one would: only a file on
    // a disk is read.
    if (::GetFileType(handle->get()) != FILE_TYPE_DISK)
        return ReadFailure::NotRegularFile;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle->get(), &info))
        return failureOfError(::GetLastError());
    handle->setSize((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return handle;
}

// MoveFileExW rather than ReplaceFileW: it renames the new file over the old one in one step,
// where ReplaceFileW works in several and can fail half way with the old file moved aside; what
// ReplaceFileW would carry over (the old file's attributes, access list and streams) is nothing a
// file the program writes alone has of its own.
bool replaceFile(const std::filesystem::path &file, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path target = followLinks(file);
    const auto temporary = temporarySibling(target);
    FileHandle handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.isOpen()) {
        // Only a folder that refuses new files; on a full disk, truncating would lose the file.
        if (::GetLastError() == ERROR_ACCESS_DENIED)
            return writeInPlace(target, bytes);
        return false;
    }
    const bool written = writeAll(handle.get(), bytes) && ::FlushFileBuffers(handle.get());
    const bool closed = handle.close();
    if (!written || !closed || !moveOver(temporary, target)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
