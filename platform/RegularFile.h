#pragma once

#include "FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <variant>

// What each backend gives readRegularFile(), whose rules (the head check, the cap, the stop
// checks) are the same on every system.
namespace platform {

// A regular file open for reading.
class RegularFile {
public:
    virtual ~RegularFile() = default;
    // Its size when it was opened; it may grow or shrink while it is read.
    virtual std::uint64_t size() const = 0;
    // Reads at most `buffer.size()` bytes at the current position: how many, 0 at the end.
    virtual std::variant<std::size_t, ReadFailure> read(std::span<std::uint8_t> buffer) = 0;
};

// Opens `file` for reading without waiting on it, following symbolic links. Fails with Folder,
// NotRegularFile for anything else that is not a regular file, or why the system refused it.
std::variant<std::unique_ptr<RegularFile>, ReadFailure>
openRegularFile(const std::filesystem::path &file);

} // namespace platform
