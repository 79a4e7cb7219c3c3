#pragma once

#include "StopCheck.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace image {

enum class GifDisposal { Keep, Background, Previous };

// One image record of a GIF file: where it starts and how it is composed.
struct GifFrameRecord {
    std::size_t offset = 0; // of the image separator in the file
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int transparentIndex = -1; // -1: none
    GifDisposal disposal = GifDisposal::Keep;
    int delay = 0; // hundredths of a second from the image's control block, 0 without one
};

// 256 colours as ARGB; entries the file's colour table does not fill are opaque black.
using GifPalette = std::array<std::uint32_t, 256>;

// The structure of a GIF file read record by record with giflib, and the decoding of one image's
// pixel data on demand. The records are read without decoding any pixel data, so a file's frames
// are known quickly and each image is decoded only when it is composed.
//
// Damage rules: reading stops at the first record that cannot be read (a cut, an unknown record
// byte, a broken extension, an image header without its colour table or with a code size over 8),
// and the frames before it are kept. An image whose header was read is a frame even when its pixel
// data is cut or corrupt: like a browser, it shows the rows that decode before the damage and
// leaves the rest of its rectangle as the canvas was. giflib reads the data in whole sub-blocks,
// so the rows in a sub-block that is itself cut short are lost too. The frame count therefore
// follows from the records alone, and no image is decoded before it is composed.
class GifDecoder {
public:
    // Reads the records of `file`, which must outlive the decoder. None when `file` does not
    // start with a readable GIF header and screen descriptor, or when `stopped` said yes. The
    // decoder keeps `stopped` and asks it between rows of every later decode.
    static std::optional<GifDecoder> scan(std::span<const std::uint8_t> file,
                                          StopCheck stopped = {});

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<GifFrameRecord> &frames() const { return m_frames; }
    // True when at least one graphic control extension was read.
    bool hasControlBlocks() const { return m_hasControlBlocks; }

    // Called with the image row (0 = the image's top row) and its palette indices.
    using RowSink = std::function<void(int row, const std::uint8_t *indices)>;

    // Decodes the pixel data of frame `index` into `palette` and one call of `sink` per complete
    // row, in file order (interlaced images come in their four passes). Rows at or below
    // `rowLimit` are not needed; a non-interlaced image stops decoding there. Broken when the
    // data broke off or was corrupt before every needed row was delivered; Stopped when the stop
    // check said yes between two rows.
    enum class Decoded { Complete, Broken, Stopped };
    Decoded decodeFrame(std::size_t index, GifPalette &palette, int rowLimit,
                        const RowSink &sink) const;

private:
    GifDecoder(std::span<const std::uint8_t> file, StopCheck stopped)
        : m_file(file)
        , m_stopped(std::move(stopped))
    {}

    std::span<const std::uint8_t> m_file;
    StopCheck m_stopped;
    std::size_t m_headerEnd = 0; // end of the screen descriptor and global colour table
    int m_width = 0;
    int m_height = 0;
    std::vector<GifFrameRecord> m_frames;
    bool m_hasControlBlocks = false;
};

} // namespace image
