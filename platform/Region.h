#pragma once

#include <QRegion>

#include <cstdint>
#include <span>

namespace platform {

// A rectangle of pixels l <= x < r, t <= y < b.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A set of pixels used as a window's shape.
class Region {
public:
    Region() = default; // empty
    static Region rectangle(int left, int top, int right, int bottom);
    // Rectangles that do not overlap, sorted by top then left, as horizontal runs give them.
    static Region fromRects(std::span<const Rect> rects);

    void setRect(int left, int top, int right, int bottom);
    void xorWith(const Region &other);
    void copyFrom(const Region &other);

    bool isEmpty() const;
    int rectCount() const;
    std::int64_t area() const;
    bool contains(int x, int y) const;
    Rect boundingRect() const;

    // Equal when they hold the same pixels, however they are banded.
    friend bool operator==(const Region &a, const Region &b);

    const QRegion &toQRegion() const { return m_region; }

private:
    explicit Region(QRegion region)
        : m_region(std::move(region))
    {}
    QRegion m_region;
};

} // namespace platform
