/*
 * Stands in for a decoded image in tests, built from frames in memory. A test sets the public
 * fields to make selections, pixel reads or delays fail, runs the code under test, and then reads
 * the counters and the list of selections to see what was asked of the image. Selecting a frame
 * decides which one later pixel and frame reads use.
 */
#pragma once

#include "frame/Frame.h"
#include "image/Image.h"

#include <set>
#include <vector>

// A frame of straight ARGB pixels, row by row.
inline frame::Frame straightFrame(std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint32_t> &pixels)
{
    frame::Frame frame = frame::Frame::allocate(width, height, frame::PixelFormat::Argb32);
    std::uint8_t *bits = frame.bits();
    // The stride counts bytes, so it is added to the byte pointer before the cast; rows may be
    // longer than width * 4. The source has no padding and must hold width * height values.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            reinterpret_cast<std::uint32_t *>(bits + y * frame.stride())[x] = pixels[y * width + x];
    return frame;
}

// An image whose frames, failures and delays a test sets directly, and which counts the calls
// made on it.
class FakeImage final : public image::Image {
public:
    // The size is the first frame's unless given.
    explicit FakeImage(std::vector<frame::Frame> frames)
        : FakeImage(frames, frames.empty() ? 0u : frames[0].width(),
                    frames.empty() ? 0u : frames[0].height())
    {}
    // The size given here may differ from that of the frames; pixel() checks its coordinates
    // against the active frame and not against this size.
    FakeImage(std::vector<frame::Frame> frames, std::uint32_t width, std::uint32_t height)
        : m_frames(std::move(frames))
        , m_width(width)
        , m_height(height)
    {}

    std::set<std::uint32_t> refusedFrames;
    bool pixelReadsFail = false;
    Delays delays;
    int pixelReads = 0;
    int frameReads = 0;
    std::vector<std::uint32_t> selections;

    std::uint32_t width() override { return m_width; }
    std::uint32_t height() override { return m_height; }
    std::uint32_t frameCount() override { return static_cast<std::uint32_t>(m_frames.size()); }

    bool selectActiveFrame(std::uint32_t index) override
    {
        // Recorded before the check, so refused selections are listed too. A refusal leaves the
        // earlier frame active.
        selections.push_back(index);
        if (index >= m_frames.size() || refusedFrames.count(index) != 0) {
            fail(image::ImageStatus::InvalidParameter);
            return false;
        }
        m_active = index;
        return true;
    }

    std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) override
    {
        ++pixelReads;
        const frame::Frame &frame = m_frames[m_active];
        if (pixelReadsFail || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= frame.width() ||
            static_cast<std::uint32_t>(y) >= frame.height()) {
            fail(image::ImageStatus::InvalidParameter);
            return std::nullopt;
        }
        return frame.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }

    frame::Frame activeFrame() override
    {
        ++frameReads;
        return m_frames.empty() ? frame::Frame() : m_frames[m_active];
    }

    Delays frameDelays() override
    {
        // A failing status is reported through fail(), yet the delays are returned as they were
        // set.
        if (delays.status != image::ImageStatus::Ok)
            fail(delays.status);
        return delays;
    }

private:
    std::vector<frame::Frame> m_frames;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_active = 0;
};
