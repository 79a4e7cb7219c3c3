#include "Region.h"

#include <algorithm>
#include <optional>

namespace platform {
namespace {

bool isEmptyRect(const Rect &r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Appends bands to a list of rectangles and keeps it banded: runs that touch become one, and a
// band that repeats the runs of the band ending where it starts only extends that band.
class BandWriter {
public:
    explicit BandWriter(std::vector<Rect> &out)
        : m_out(out)
    {}

    void startBand(int top, int bottom)
    {
        m_bandStart = m_out.size();
        m_top = top;
        m_bottom = bottom;
    }

    // Runs come left to right and do not overlap.
    void addRun(int left, int right)
    {
        if (m_out.size() > m_bandStart && m_out.back().right == left)
            m_out.back().right = right;
        else
            m_out.push_back({left, m_top, right, m_bottom});
    }

    void endBand()
    {
        const std::size_t count = m_out.size() - m_bandStart;
        if (count == 0)
            return;
        if (m_bandStart > 0 && m_out[m_bandStart - 1].bottom == m_top &&
            m_bandStart - m_previousStart == count &&
            std::equal(m_out.begin() + static_cast<std::ptrdiff_t>(m_previousStart),
                       m_out.begin() + static_cast<std::ptrdiff_t>(m_bandStart),
                       m_out.begin() + static_cast<std::ptrdiff_t>(m_bandStart),
                       [](const Rect &above, const Rect &below) {
                           return above.left == below.left && above.right == below.right;
                       })) {
            for (std::size_t i = m_previousStart; i < m_bandStart; ++i)
                m_out[i].bottom = m_bottom;
            m_out.resize(m_bandStart);
            return;
        }
        m_previousStart = m_bandStart;
    }

private:
    std::vector<Rect> &m_out;
    std::size_t m_previousStart = 0;
    std::size_t m_bandStart = 0;
    int m_top = 0;
    int m_bottom = 0;
};

// Builds from rectangles that are already banded but for runs that touch and rows that repeat the
// band above: the rows of runs a mask is made of. None when they are not.
std::optional<std::vector<Rect>> fromBandedRuns(std::span<const Rect> rects)
{
    std::vector<Rect> out;
    out.reserve(rects.size());
    BandWriter writer(out);
    std::optional<Rect> last;
    for (const Rect &r : rects) {
        if (isEmptyRect(r))
            continue;
        if (last && r.top == last->top) {
            if (r.bottom != last->bottom || r.left < last->right)
                return std::nullopt;
        } else {
            if (last && r.top < last->bottom)
                return std::nullopt;
            if (last)
                writer.endBand();
            writer.startBand(r.top, r.bottom);
        }
        writer.addRun(r.left, r.right);
        last = r;
    }
    writer.endBand();
    return out;
}

// The union of any rectangles, one band between each two successive edges.
std::vector<Rect> fromAnyRects(std::span<const Rect> rects)
{
    std::vector<Rect> byTop;
    std::vector<int> edges;
    for (const Rect &r : rects) {
        if (isEmptyRect(r))
            continue;
        byTop.push_back(r);
        edges.push_back(r.top);
        edges.push_back(r.bottom);
    }
    std::sort(byTop.begin(), byTop.end(),
              [](const Rect &a, const Rect &b) { return a.top < b.top; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<Rect> out;
    BandWriter writer(out);
    std::vector<Rect> active;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const int top = edges[k];
        std::erase_if(active, [top](const Rect &r) { return r.bottom <= top; });
        for (; next < byTop.size() && byTop[next].top == top; ++next)
            active.push_back(byTop[next]);
        if (active.empty())
            continue;
        std::sort(active.begin(), active.end(),
                  [](const Rect &a, const Rect &b) { return a.left < b.left; });
        writer.startBand(top, edges[k + 1]);
        int left = active.front().left;
        int right = active.front().right;
        for (const Rect &r : active) {
            if (r.left > right) {
                writer.addRun(left, right);
                left = r.left;
            }
            right = std::max(right, r.right);
        }
        writer.addRun(left, right);
        writer.endBand();
    }
    return out;
}

// One band of a region at a time, top to bottom.
class BandCursor {
public:
    explicit BandCursor(std::span<const Rect> rects)
        : m_rects(rects)
        , m_end(bandEnd(0))
    {}

    bool done() const { return m_begin == m_rects.size(); }
    int top() const { return m_rects[m_begin].top; }
    int bottom() const { return m_rects[m_begin].bottom; }
    std::span<const Rect> runs() const { return m_rects.subspan(m_begin, m_end - m_begin); }

    void next()
    {
        m_begin = m_end;
        m_end = bandEnd(m_begin);
    }

private:
    std::size_t bandEnd(std::size_t begin) const
    {
        std::size_t end = begin;
        while (end < m_rects.size() && m_rects[end].top == m_rects[begin].top)
            ++end;
        return end;
    }

    std::span<const Rect> m_rects;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

// Writes the runs of pixels that are in exactly one of two bands' runs, walking the edges of
// both from left to right.
void xorRuns(std::span<const Rect> a, std::span<const Rect> b, BandWriter &writer)
{
    // Rows where one region has nothing, most of them when a small region is added or taken out.
    if (a.empty() || b.empty()) {
        for (const Rect &r : a.empty() ? b : a)
            writer.addRun(r.left, r.right);
        return;
    }
    const auto edge = [](std::span<const Rect> runs, std::size_t i) {
        return i % 2 == 0 ? runs[i / 2].left : runs[i / 2].right;
    };
    std::size_t ia = 0;
    std::size_t ib = 0;
    bool inA = false;
    bool inB = false;
    int start = 0;
    while (ia < 2 * a.size() || ib < 2 * b.size()) {
        const bool fromA = ia < 2 * a.size();
        const bool fromB = ib < 2 * b.size();
        const int x = !fromB   ? edge(a, ia)
                      : !fromA ? edge(b, ib)
                               : std::min(edge(a, ia), edge(b, ib));
        const bool before = inA != inB;
        if (fromA && edge(a, ia) == x) {
            inA = !inA;
            ++ia;
        }
        if (fromB && edge(b, ib) == x) {
            inB = !inB;
            ++ib;
        }
        const bool after = inA != inB;
        if (after && !before)
            start = x;
        else if (before && !after)
            writer.addRun(start, x);
    }
}

} // namespace

Region Region::rectangle(int left, int top, int right, int bottom)
{
    Region region;
    region.setRect(left, top, right, bottom);
    return region;
}

Region Region::fromRects(std::span<const Rect> rects)
{
    Region region;
    if (std::optional<std::vector<Rect>> banded = fromBandedRuns(rects))
        region.m_rects = std::move(*banded);
    else
        region.m_rects = fromAnyRects(rects);
    return region;
}

void Region::setRect(int left, int top, int right, int bottom)
{
    const Rect r{left, top, right, bottom};
    if (isEmptyRect(r))
        m_rects.clear();
    else
        m_rects.assign(1, r);
}

void Region::xorWith(const Region &other)
{
    std::vector<Rect> out;
    out.reserve(m_rects.size() + other.m_rects.size());
    BandWriter writer(out);
    BandCursor a(m_rects);
    BandCursor b(other.m_rects);
    const auto nextTop = [&a, &b] {
        return a.done() ? b.top() : b.done() ? a.top() : std::min(a.top(), b.top());
    };
    // Each step takes the rows from `y` down to the next edge of a band of either region.
    int y = a.done() && b.done() ? 0 : nextTop();
    while (!a.done() || !b.done()) {
        const bool inA = !a.done() && a.top() <= y;
        const bool inB = !b.done() && b.top() <= y;
        if (!inA && !inB) {
            y = nextTop();
            continue;
        }
        int end = inA ? a.bottom() : b.bottom();
        if (!a.done())
            end = std::min(end, inA ? a.bottom() : a.top());
        if (!b.done())
            end = std::min(end, inB ? b.bottom() : b.top());
        writer.startBand(y, end);
        xorRuns(inA ? a.runs() : std::span<const Rect>(), inB ? b.runs() : std::span<const Rect>(),
                writer);
        writer.endBand();
        y = end;
        if (inA && a.bottom() == y)
            a.next();
        if (inB && b.bottom() == y)
            b.next();
    }
    m_rects = std::move(out);
}

void Region::copyFrom(const Region &other)
{
    m_rects = other.m_rects;
}

std::int64_t Region::area() const
{
    std::int64_t total = 0;
    for (const Rect &r : m_rects)
        total += std::int64_t{r.right - r.left} * (r.bottom - r.top);
    return total;
}

bool Region::contains(int x, int y) const
{
    // Bottoms never decrease down the list, so the first rectangle ending below `y` starts the
    // only band that can hold the row.
    const auto band = std::partition_point(m_rects.begin(), m_rects.end(),
                                           [y](const Rect &r) { return r.bottom <= y; });
    if (band == m_rects.end() || band->top > y)
        return false;
    const auto bandEnd = std::partition_point(
        band, m_rects.end(), [top = band->top](const Rect &r) { return r.top == top; });
    const auto run =
        std::partition_point(band, bandEnd, [x](const Rect &r) { return r.right <= x; });
    return run != bandEnd && run->left <= x;
}

Rect Region::boundingRect() const
{
    if (m_rects.empty())
        return {};
    Rect box = m_rects.front();
    box.bottom = m_rects.back().bottom;
    for (const Rect &r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

} // namespace platform
