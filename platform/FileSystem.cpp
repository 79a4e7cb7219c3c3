#include "FileSystem.h"

#include "RegularFile.h"

#include <algorithm>
#include <new>

namespace platform {
namespace {

// Fills `buffer` from `filled` on until it is full or the file ends, in slices small enough that
// a stop is seen within milliseconds. Returns how far it is filled, or why reading failed.
std::variant<std::size_t, ReadFailure> readUpTo(RegularFile &file,
                                                std::vector<std::uint8_t> &buffer,
                                                std::size_t filled,
                                                const std::function<bool()> &stopped)
{
    constexpr std::size_t kSlice = 1u << 20;
    while (filled < buffer.size()) {
        if (stopped && stopped())
            return ReadFailure::Stopped;
        const std::size_t wanted = std::min(kSlice, buffer.size() - filled);
        const auto n = file.read(std::span(buffer.data() + filled, wanted));
        if (const auto *failure = std::get_if<ReadFailure>(&n))
            return *failure;
        if (std::get<std::size_t>(n) == 0)
            break;
        filled += std::get<std::size_t>(n);
    }
    return filled;
}

} // namespace

ReadResult readRegularFile(const std::filesystem::path &file, const ReadLimits &limits)
{
    auto opened = openRegularFile(file);
    if (const auto *failure = std::get_if<ReadFailure>(&opened))
        return *failure;
    RegularFile &regular = *std::get<std::unique_ptr<RegularFile>>(opened);

    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    if (limits.acceptHead) {
        bytes.resize(limits.headBytes);
        const auto head = readUpTo(regular, bytes, 0, limits.stopped);
        if (const auto *failure = std::get_if<ReadFailure>(&head))
            return *failure;
        filled = std::get<std::size_t>(head);
        if (!limits.acceptHead(std::span(bytes.data(), filled)))
            return ReadFailure::Refused;
    }
    const std::uint64_t size = regular.size();
    if (limits.longer == LongerFile::Refused && size > limits.maxBytes)
        return ReadFailure::TooLarge;

    try {
        // One byte more than the file claims, so a file that grew since it was opened is still
        // capped.
        bytes.resize(static_cast<std::size_t>(
            std::max<std::uint64_t>(filled, std::min(size, limits.maxBytes) + 1)));
    } catch (const std::bad_alloc &) {
        return ReadFailure::OutOfMemory;
    }
    const auto rest = readUpTo(regular, bytes, filled, limits.stopped);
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

} // namespace platform
