#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace catalogue {

// The mascot's window position and current picture, carried from one run to the next as the
// 12-byte file "config.ini": x, y and slot, little-endian signed 32-bit, in text-mode form
// (every 0x0A byte stored as 0x0D 0x0A), which is how the first Windows release wrote it.
struct PositionRecord {
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t picture = 0;

    // The file's bytes for this record.
    std::vector<std::uint8_t> toStoredBytes() const;

    // The record a file's bytes hold: a pair 0x0D 0x0A reads as 0x0A, any other byte as
    // itself, bytes after the twelfth record byte are ignored, and fewer than twelve give none.
    // A 0x1A byte is data: ending the read there would forget every x of 26 or y of 282.
    static std::optional<PositionRecord> fromStoredBytes(std::span<const std::uint8_t> bytes);

    // Reads the record from `file`; none when it is missing, unreadable, short or not a regular
    // file (a FIFO is never waited on).
    static std::optional<PositionRecord> read(const std::filesystem::path &file);

    // Whether a file's whole content may be a record of this program's, or one cut short: at
    // most 24 bytes that read in text mode as at most 12. Anything else is somebody else's file
    // that happens to have the record's name.
    static bool mayBeRecord(std::span<const std::uint8_t> bytes);

    enum class WriteResult { Written, Failed, NotOurs };
    // Replaces `file` with this record atomically: a crash or a full disk leaves either the old
    // record or the new one, never a truncated file. Only a missing file or one that mayBeRecord()
    // is replaced; any other (an INI text of the user's, a large file, a folder, a FIFO) is left
    // byte for byte: NotOurs. A symbolic link is followed and its target replaced, so the link
    // stays. Where the folder takes no new file, a writable existing record is overwritten in
    // place.
    WriteResult write(const std::filesystem::path &file) const;

    friend bool operator==(const PositionRecord &, const PositionRecord &) = default;
};

inline constexpr const char *kPositionFileName = "config.ini";

} // namespace catalogue
