/*
 * Indexes the images of a GIF in one pass and later decodes any one of them by itself. scan()
 * walks the records with giflib, noting where each image starts and the control block that applies
 * to it, and steps over the compressed data. decodeFrame() then opens a new giflib handle on the
 * saved header joined to the bytes from that image on, and hands rows to a sink. Both read through
 * readSource(), and both ask the stop check as they go, so a long file can be abandoned midway.
 */
#include "GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>

namespace image {
namespace {

// What giflib reads: the file's header, then (when decoding one image) the file from that
// image's separator on, so a fresh giflib handle can decode any image without reading the others.
struct Source {
    std::span<const std::uint8_t> head;
    std::span<const std::uint8_t> body;
    std::size_t position = 0;
};

// Serves giflib's reads from `head` and `body` as if they were one file, with `position` counting
// across both.
int readSource(GifFileType *gif, GifByteType *out, int length)
{
    auto *source = static_cast<Source *>(gif->UserData);
    std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    std::size_t copied = 0;
    // A read may cross the seam: with a 13-byte head and position 10, a request for 20 bytes takes
    // 3 from the head and, in the next round, 17 from the body.
    while (wanted > 0) {
        const bool inHead = source->position < source->head.size();
        const std::span<const std::uint8_t> part = inHead ? source->head : source->body;
        const std::size_t at = inHead ? source->position : source->position - source->head.size();
        if (at >= part.size())
            break;
        const std::size_t n = std::min(wanted, part.size() - at);
        std::memcpy(out + copied, part.data() + at, n);
        copied += n;
        wanted -= n;
        source->position += n;
    }
    // A count below `length` is how giflib learns that the data has ended.
    return static_cast<int>(copied);
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib keeps the address of `source` for later reads, so it must outlive the handle and stay
// where it is.
GifHandle openSource(Source &source)
{
    int error = 0;
    return GifHandle(DGifOpen(&source, readSource, &error));
}

GifDisposal disposalOf(int mode)
{
    switch (mode) {
    case DISPOSE_BACKGROUND:
        return GifDisposal::Background;
    case DISPOSE_PREVIOUS:
        return GifDisposal::Previous;
    default:
        // Unspecified, "do not dispose" and the undefined values 4 to 7 all leave the canvas.
        return GifDisposal::Keep;
    }
}

// Sub-blocks walked between two stop checks: about a megabyte of file.
constexpr unsigned kBlocksPerStopCheck = 4096;

// Walks the data sub-blocks of the image just read without decoding them.
bool skipImageData(GifFileType *gif, const StopCheck &stopped)
{
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    // giflib gives a null block at the terminator, which ends the walk.
    for (unsigned walked = 1; block != nullptr; ++walked) {
        // A stop returns false just as damage does; scan() asks the check again after its loop to
        // tell them apart.
        if (walked % kBlocksPerStopCheck == 0 && stopRequested(stopped))
            return false;
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

bool skipExtensionData(GifFileType *gif, GifByteType *block, const StopCheck &stopped)
{
    for (unsigned walked = 1; block != nullptr; ++walked) {
        if (walked % kBlocksPerStopCheck == 0 && stopRequested(stopped))
            return false;
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

void fillPalette(const ColorMapObject *map, GifPalette &palette)
{
    palette.fill(0xFF000000u);
    if (map == nullptr || map->Colors == nullptr)
        return;
    // A negative count is raised to 0 before the cast, which would otherwise make it huge.
    const std::size_t count =
        std::min(palette.size(), static_cast<std::size_t>(std::max(map->ColorCount, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const GifColorType &c = map->Colors[i];
        palette[i] = 0xFF000000u | (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) |
                     std::uint32_t{c.Blue};
    }
}

// The image rows in the order an interlaced image stores them: every 8th row from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
int interlacedRow(int index, int height)
{
    constexpr int starts[] = {0, 4, 2, 1};
    constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Rows in this pass, rounded up. For height 10 the passes hold 2, 1, 2 and 5 rows, so
        // index 3 passes over the first two and lands on row 2.
        const int rows =
            starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (index < rows)
            return starts[pass] + index * steps[pass];
        index -= rows;
    }
    return height;
}

} // namespace

std::optional<GifDecoder> GifDecoder::scan(std::span<const std::uint8_t> file, StopCheck stopped)
{
    // The whole file is the head, so `position` is a plain file offset.
    Source source{file, {}, 0};
    GifHandle gif = openSource(source);
    if (!gif)
        return std::nullopt;

    GifDecoder decoder(file, std::move(stopped));
    decoder.m_width = gif->SWidth;
    decoder.m_height = gif->SHeight;
    // Opening has read the screen descriptor and any global colour table and nothing beyond, so
    // this is the length of header decodeFrame() must replay.
    decoder.m_headerEnd = source.position;

    // A control block describes the image after it, so it waits here until that image is read.
    // When two come in a row, the later one wins.
    GraphicsControlBlock pending{};
    bool hasPending = false;
    for (;;) {
        if (stopRequested(decoder.m_stopped))
            return std::nullopt;
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // Reading the record type consumed the separator byte, so the image starts one byte
            // back. This must be taken before the image header moves `position` on.
            const std::size_t offset = source.position - 1;
            // The header without giflib's saved-image list, which would grow with every image.
            if (DGifGetImageHeader(gif.get()) == GIF_ERROR)
                break;
            GifFrameRecord frame;
            frame.offset = offset;
            frame.left = gif->Image.Left;
            frame.top = gif->Image.Top;
            frame.width = gif->Image.Width;
            frame.height = gif->Image.Height;
            if (hasPending) {
                frame.transparentIndex = pending.TransparentColor;
                frame.disposal = disposalOf(pending.DisposalMode);
                frame.delay = pending.DelayTime;
            }
            hasPending = false;
            // Recorded before its data is walked, so an image with cut data still counts as a
            // frame.
            decoder.m_frames.push_back(frame);
            if (!skipImageData(gif.get(), decoder.m_stopped))
                break;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                break;
            GraphicsControlBlock control{};
            // block[0] is the sub-block's length and its data starts at block + 1. A control block
            // of the wrong length is not taken, and the walk goes on.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                pending = control;
                hasPending = true;
                decoder.m_hasControlBlocks = true;
            }
            if (!skipExtensionData(gif.get(), block, decoder.m_stopped))
                break;
        } else {
            break;
        }
    }
    // A walk cut short by a stop looks like damage; it must not pass for the file's real end.
    if (stopRequested(decoder.m_stopped))
        return std::nullopt;
    return decoder;
}

GifDecoder::Decoded GifDecoder::decodeFrame(std::size_t index, GifPalette &palette, int rowLimit,
                                            const RowSink &sink) const
{
    // Set before the first return, so the caller's palette has defined colours even when nothing
    // decodes.
    palette.fill(0xFF000000u);
    if (index >= m_frames.size())
        return Decoded::Broken;
    const GifFrameRecord &frame = m_frames[index];
    // With the earlier images left out, giflib meets this image's separator as the first record
    // after the header.
    Source source{m_file.first(m_headerEnd), m_file.subspan(frame.offset), 0};
    GifHandle gif = openSource(source);
    if (!gif)
        return Decoded::Broken;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageHeader(gif.get()) == GIF_ERROR)
        return Decoded::Broken;
    // The image's own colour table takes precedence over the global one. The palette is complete
    // before the first row reaches the sink, which may therefore look colours up in it.
    fillPalette(gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap, palette);

    const int width = gif->Image.Width;
    const int height = gif->Image.Height;
    // An image without area has no rows to deliver, so it is complete rather than broken.
    if (width <= 0 || height <= 0)
        return Decoded::Complete;
    // One buffer serves every row, so the sink must use the indices before it returns.
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (int i = 0; i < height; ++i) {
        if (stopRequested(m_stopped))
            return Decoded::Stopped;
        // Interlaced rows jump about, so a row past the limit does not end the decoding: with
        // height 10 and a limit of 5, the second stored row is 8 and is skipped, but the third is
        // 4 and is needed.
        const int row = gif->Image.Interlace ? interlacedRow(i, height) : i;
        if (!gif->Image.Interlace && row >= rowLimit)
            return Decoded::Complete;
        // Skipped rows are decoded too, since the compressed data can only be read in order. Rows
        // already given to the sink stay delivered when this fails.
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
            return Decoded::Broken;
        if (row < rowLimit)
            sink(row, line.data());
    }
    return Decoded::Complete;
}

} // namespace image
