#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <variant>
#include <vector>

// Reading and replacing the program's files: the pictures it plays and its record. Each backend
// implements these with its own system calls; the rules about what may be read are here.
namespace platform {

// Why a file was not read.
enum class ReadFailure {
    NotFound,       // no such file, or a folder on its path is missing
    AccessDenied,   // no permission to read it
    Folder,         // a folder, which is never read as a file
    NotRegularFile, // a FIFO, a device or a socket, refused before it could block or run on
    Refused,        // its first bytes were not accepted (see ReadLimits::acceptHead)
    TooLarge,       // longer than ReadLimits::maxBytes
    OutOfMemory,    // no memory for its bytes
    Stopped,        // ReadLimits::stopped said yes
    Other,          // any other error the system reports
};

// What a file longer than the limit gives.
enum class LongerFile {
    Refused,    // ReadFailure::TooLarge, known from its size before its bytes are read
    FirstBytes, // its first maxBytes bytes
};

struct ReadLimits {
    std::uint64_t maxBytes = 0;
    LongerFile longer = LongerFile::Refused;
    // When set, it is given the file's first headBytes bytes (fewer when the file is shorter)
    // before the size is checked or memory taken for the rest, so a huge file of the wrong kind
    // is turned down unread. One it does not accept fails with Refused.
    std::size_t headBytes = 0;
    std::function<bool(std::span<const std::uint8_t>)> acceptHead = {};
    // Asked before each chunk is read, so a stop is seen within milliseconds; when it says yes
    // the read fails with Stopped.
    std::function<bool()> stopped = {};
};

// A file's bytes, or why there are none.
using ReadResult = std::variant<std::vector<std::uint8_t>, ReadFailure>;

// Reads `file` whole, within `limits`. Only a regular file is read (a symbolic link is
// followed), and opening it never waits, so a FIFO or a device in a file's place cannot hold the
// caller.
ReadResult readRegularFile(const std::filesystem::path &file, const ReadLimits &limits);

// Replaces `file` with `bytes` atomically: they go to a new file in the same folder, reach the
// disk, and take the old one's name in one step, so a crash or a full disk leaves either the old
// contents or the new ones, never a truncated file. A symbolic link is followed and its target
// replaced, so the link stays. Where the folder takes no new file, a writable existing regular
// file is overwritten in place. Returns false on failure, leaving no temporary file behind.
bool replaceFile(const std::filesystem::path &file, std::span<const std::uint8_t> bytes);

} // namespace platform
