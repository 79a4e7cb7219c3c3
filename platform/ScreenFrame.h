#pragma once

#include <QImage>

#include <cstdint>

namespace platform {

// A frame as the window shows it: composed once over the window's background into opaque
// pixels, so that every paint after that is a plain copy of rows.
class ScreenFrame {
public:
    explicit ScreenFrame(std::uint32_t backgroundRgb)
        : m_background(0xFF000000u | backgroundRgb)
    {}

    // Takes `frame` (any format; transparent and partly transparent pixels are blended over the
    // background as a painter's source-over would) and composes it when it is first needed. A
    // frame that shares its pixels with the one already composed is not composed again.
    void hold(const QImage &frame);
    void clear();
    bool isEmpty() const { return m_source.isNull(); }

    // The composed frame, Format_RGB32.
    const QImage &composed();
    // What names the held frame's pixels: frames with equal keys compose alike. 0 when none.
    qint64 key() const { return m_source.isNull() ? 0 : m_source.cacheKey(); }
    QSize size() const { return m_source.size(); }

private:
    std::uint32_t m_background;
    QImage m_source;
    QImage m_composed;
    qint64 m_composedKey = 0;
};

} // namespace platform
