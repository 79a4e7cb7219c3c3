#pragma once

#include "GifDecoder.h"
#include "Image.h"
#include "frame/Frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

// A GIF picture: frames decoded with giflib and composed here into full canvases.
//
// Composed frames are kept while they fit the cache budget. Past it, the image keeps the file, the
// canvas of the last composed frame and a restart point at the first frame the cache could not
// hold, so playing in order costs one composition step per frame and the memory held grows by a
// few canvases, not by the frame count. A kept frame of at most 256 colours, each opaque or
// transparent, is held with a palette at a byte a pixel.
class GifImage final : public Image {
public:
    // `bytes` must hold a GIF file. Fails with UnknownImageFormat when it has no frame or an empty
    // canvas, with OutOfMemory when one frame would exceed kMaxFrameBytes, and with Aborted when
    // `stopped` said yes; every later frame selection asks it between rows too.
    static OpenResult create(std::vector<std::uint8_t> bytes,
                             std::size_t cacheBudget = kFrameCacheBudget,
                             const StopCheck &stopped = {});

    std::uint32_t width() override;
    std::uint32_t height() override;
    std::uint32_t frameCount() override;
    bool selectActiveFrame(std::uint32_t index) override;
    std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) override;
    frame::Frame activeFrame() override;
    Delays frameDelays() override;

    // Bytes of pixel memory held in canvases and cached frames, each buffer counted once.
    std::size_t heldPixelBytes() const;
    // Frames currently kept composed.
    std::uint32_t cachedFrameCount() const { return m_cachedCount; }

private:
    GifImage(std::vector<std::uint8_t> bytes, GifDecoder decoder, std::size_t cacheBudget);

    // Composes frame m_next onto the cursor's canvas and moves the cursor past it. On failure the
    // cursor must be rewound.
    ImageStatus composeNext();
    enum class Drawn { Complete, Partly, Stopped };
    // The part of the canvas one image covers.
    struct Area {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool isEmpty() const { return width <= 0 || height <= 0; }
    };
    Area coveredArea(const GifFrameRecord &frame) const;
    // Decodes image `index` into the `area` of the canvas it covers.
    Drawn drawImage(std::uint32_t index, const Area &area, std::uint8_t *bits,
                    std::size_t stride) const;
    void rewindToRestartPoint();

    std::vector<std::uint8_t> m_bytes;
    GifDecoder m_decoder;
    std::size_t m_cacheBudget;
    std::size_t m_frameBytes;

    std::vector<frame::Frame> m_cache; // frames 0 to m_cachedCount - 1 composed; the others null
    std::uint32_t m_cachedCount = 0;

    // The cursor: m_canvas is frame m_next - 1 as composed, its disposal not yet applied (null
    // before frame 0); m_saved holds what that frame covered when its disposal is "previous".
    std::uint32_t m_next = 0;
    frame::Frame m_canvas;
    frame::Frame m_saved;

    // The cursor as it stood before the first frame the cache did not take.
    bool m_hasRestartPoint = false;
    std::uint32_t m_restartNext = 0;
    frame::Frame m_restartCanvas;
    frame::Frame m_restartSaved;

    frame::Frame m_active;
};

} // namespace image
