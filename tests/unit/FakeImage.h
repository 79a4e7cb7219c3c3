#pragma once

#include "image/Image.h"

#include <QImage>

#include <set>
#include <vector>

// An image whose frames, failures and delays a test sets directly, and which counts the calls
// made on it.
class FakeImage final : public image::Image {
public:
    // The size is the first frame's unless given.
    explicit FakeImage(std::vector<QImage> frames)
        : FakeImage(frames, frames.empty() ? 0u : static_cast<std::uint32_t>(frames[0].width()),
                    frames.empty() ? 0u : static_cast<std::uint32_t>(frames[0].height()))
    {}
    FakeImage(std::vector<QImage> frames, std::uint32_t width, std::uint32_t height)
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
        const QImage &frame = m_frames[m_active];
        if (pixelReadsFail || x < 0 || y < 0 || x >= frame.width() || y >= frame.height()) {
            fail(image::ImageStatus::InvalidParameter);
            return std::nullopt;
        }
        return frame.pixel(x, y);
    }

    QImage activeFrame() override
    {
        ++frameReads;
        return m_frames.empty() ? QImage() : m_frames[m_active];
    }

    Delays frameDelays() override
    {
        if (delays.status != image::ImageStatus::Ok)
            fail(delays.status);
        return delays;
    }

private:
    std::vector<QImage> m_frames;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_active = 0;
};
