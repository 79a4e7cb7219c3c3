#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// A rectangle of pixels l <= x < r, t <= y < b.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Rect &, const Rect &) = default;
};

// A set of pixels used as a window's shape, kept as the banded list of rectangles that X's
// SHAPE requests (YXBanded) and Windows' region data both take as they are: sorted by top, then
// left; grouped in bands of one top and bottom that do not overlap; no two rectangles of a band
// touching; and no band directly above another with the same runs. One set of pixels has exactly
// one such list.
class Region {
public:
    Region() = default; // empty
    static Region rectangle(int left, int top, int right, int bottom);
    // Any rectangles; those already banded (horizontal runs row by row, sorted by top then left)
    // are taken in one pass, merging runs that touch and rows that repeat the band above.
    static Region fromRects(std::span<const Rect> rects);

    void setRect(int left, int top, int right, int bottom);
    void xorWith(const Region &other);
    void copyFrom(const Region &other);

    bool isEmpty() const { return m_rects.empty(); }
    int rectCount() const { return static_cast<int>(m_rects.size()); }
    std::int64_t area() const;
    bool contains(int x, int y) const;
    Rect boundingRect() const;

    // The banded rectangles, for a backend to hand to its window system.
    std::span<const Rect> rects() const { return m_rects; }

    // Equal when they hold the same pixels: the banding is unique, so the lists are compared.
    friend bool operator==(const Region &a, const Region &b) { return a.m_rects == b.m_rects; }

private:
    std::vector<Rect> m_rects;
};

} // namespace platform
