/*
 * Builds a PNG in memory from raw pixels and writes it to disk. encode checks the size, puts a
 * filter byte before each row, wraps the rows in a zlib stream of stored blocks and frames the
 * result as chunks. Two checksums are involved: Adler-32 over the unwrapped rows, inside the zlib
 * stream, and CRC-32 over each chunk. An empty result from encode means refused input, and write
 * relies on that.
 */
#include "PngFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <string_view>

namespace png {
namespace {

// The largest block of bytes deflate can store without compressing it.
constexpr std::size_t kStoredBlockMax = 65535;

// Holds the CRC-32 remainder of each byte value, for the reflected polynomial 0xEDB88320. It is
// built once, on the first call.
const std::array<std::uint32_t, 256> &crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < entries.size(); ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    // The low byte of the running value, mixed with the next input byte, picks the table entry,
    // which stands for eight single-bit steps.
    for (const std::uint8_t byte : bytes)
        crc = crcTable()[(crc ^ byte) & 0xFFU] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : bytes) {
        // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
        // result. The bytes 1, 2 give a = 4 and b = 2 + 4 = 6, so 0x00060004.
        a = (a + byte) % kModulus;
        b = (b + a) % kModulus;
    }
    return (b << 16) | a;
}

void appendBigEndian(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, but the checksum covers the type and the data, which is why
// typeAt is taken after the length has been appended.
void appendChunk(std::vector<std::uint8_t> &out, std::string_view type,
                 std::span<const std::uint8_t> data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, crc32(std::span(out).subspan(typeAt)));
}

// A zlib stream of stored deflate blocks: every decoder reads it, and it needs no compressor.
std::vector<std::uint8_t> zlibStored(std::span<const std::uint8_t> raw)
{
    // The zlib header: deflate with a 32 KiB window and no preset dictionary. Read as one number,
    // 0x7801 is a multiple of 31, as the format demands.
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so even empty input would get the final block a deflate stream
    // must have.
    do {
        const std::size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        // Bit 0 marks the last block and the zero bits above it mean "stored". For 70000 bytes
        // there are two blocks: 65535 bytes marked 0, then 4465 marked 1.
        out.push_back(last ? 1 : 0);
        const auto length16 = static_cast<std::uint16_t>(length);
        const auto inverse16 = static_cast<std::uint16_t>(~length16);
        // Deflate stores the length and its complement low byte first, unlike the big-endian
        // numbers in the rest of the file.
        for (const std::uint16_t value : {length16, inverse16}) {
            out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // Taken over the raw bytes, not over the blocks with their headers.
    appendBigEndian(out, adler32(raw));
    return out;
}

} // namespace

std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, Channels channels,
                                 std::span<const std::uint8_t> pixels)
{
    // PNG sizes are positive 31-bit numbers.
    constexpr std::uint32_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(channels);
    // Also guards the subspan calls below, which need every row to be present in full.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        pixels.size() != rowBytes * height)
        return {};

    // Each row is preceded by its filter type, 0: the bytes as they are.
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = pixels.subspan(y * rowBytes, rowBytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }

    constexpr std::uint8_t kBitDepth = 8;
    // PNG's colour type 0 is greyscale and 6 is red, green, blue and alpha.
    const std::uint8_t colourType = channels == Channels::Grey ? 0 : 6;
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // Bit depth, colour type, then deflate, adaptive filtering and no interlacing (all 0).
    header.insert(header.end(), {kBitDepth, colourType, 0, 0, 0});

    // The fixed PNG signature. IHDR must come first after it and IEND last.
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", zlibStored(raw));
    appendChunk(file, "IEND", {});
    return file;
}

bool write(const std::filesystem::path &file, std::uint32_t width, std::uint32_t height,
           Channels channels, std::span<const std::uint8_t> pixels)
{
    const std::vector<std::uint8_t> bytes = encode(width, height, channels, pixels);
    // Refused pixels end here, before the file is opened, so an existing file is not truncated.
    if (bytes.empty())
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails only at that point still makes the
    // result false.
    out.close();
    return static_cast<bool>(out);
}

} // namespace png
