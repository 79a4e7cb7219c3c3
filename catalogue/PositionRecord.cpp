/*
 * Turns three 32-bit numbers into the stored form of a 12-byte record and back, and guards the
 * file they live in. Writing lays the numbers out little-endian and then expands line feeds into
 * pairs; reading collapses the pairs first and only then picks the numbers out by offset. Before a
 * write replaces anything, the present file is read and tested, so that a file which could not be
 * a record is left alone.
 */
#include "PositionRecord.h"

#include "platform/FileSystem.h"

#include <array>
#include <variant>

namespace catalogue {

namespace {

constexpr std::size_t kRecordSize = 12;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;

void putInt32(std::array<std::uint8_t, kRecordSize> &record, std::size_t offset, std::int32_t v)
{
    // Shifting the unsigned form gives the same bytes whatever the machine's byte order: -1
    // becomes FF FF FF FF, and 258 becomes 02 01 00 00.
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

} // namespace

std::vector<std::uint8_t> PositionRecord::toStoredBytes() const
{
    std::array<std::uint8_t, kRecordSize> record{};
    putInt32(record, 0, x);
    putInt32(record, 4, y);
    putInt32(record, 8, picture);

    std::vector<std::uint8_t> stored;
    stored.reserve(2 * kRecordSize);
    // The stored length varies from 12 to 24 bytes: an x of 10 becomes 0D 0A 00 00 00, five bytes
    // instead of four.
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
        // Only a 0D directly before a 0A is dropped; any other is data. So 0D 0D 0A yields 0D 0A,
        // the two record bytes that toStoredBytes() stores that way.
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
    // Twelve record bytes take at most 24 file bytes; a FIFO in the record's place is refused
    // rather than waited on, so it cannot hold the start.
    const platform::ReadResult result = platform::readRegularFile(
        file, {.maxBytes = 2 * kRecordSize, .longer = platform::LongerFile::FirstBytes});
    const auto *bytes = std::get_if<std::vector<std::uint8_t>>(&result);
    if (bytes == nullptr)
        return std::nullopt;
    return fromStoredBytes(*bytes);
}

bool PositionRecord::mayBeRecord(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > 2 * kRecordSize)
        return false;
    std::size_t yielded = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i, ++yielded) {
        if (bytes[i] == kCarriageReturn && i + 1 < bytes.size() && bytes[i + 1] == kLineFeed)
            ++i;
    }
    // An empty or shortened file passes, while thirteen plain bytes yield 13 and do not.
    return yielded <= kRecordSize;
}

PositionRecord::WriteResult PositionRecord::write(const std::filesystem::path &file) const
{
    // Longer files are refused here, unlike in read(), because the first 24 bytes alone cannot
    // show what follows them.
    const platform::ReadResult present = platform::readRegularFile(
        file, {.maxBytes = 2 * kRecordSize, .longer = platform::LongerFile::Refused});
    if (const auto *bytes = std::get_if<std::vector<std::uint8_t>>(&present)) {
        if (!mayBeRecord(*bytes))
            return WriteResult::NotOurs;
    } else {
        switch (std::get<platform::ReadFailure>(present)) {
        // There is no content to protect, so control goes on to the write below.
        case platform::ReadFailure::NotFound:
            break;
        case platform::ReadFailure::Folder:
        case platform::ReadFailure::NotRegularFile:
        case platform::ReadFailure::TooLarge:
            return WriteResult::NotOurs;
        default:
            // What cannot be read cannot be known to be ours.
            return WriteResult::Failed;
        }
    }
    return platform::replaceFile(file, toStoredBytes()) ? WriteResult::Written
                                                        : WriteResult::Failed;
}

} // namespace catalogue
