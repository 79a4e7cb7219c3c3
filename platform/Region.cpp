#include "Region.h"

#include <QRect>

#include <vector>

namespace platform {
namespace {

QRect toQRect(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

// QRegion::setRects trusts its input to be banded: sorted by top then left, one height per band,
// no overlap and no touching neighbours within a band. Anything else would corrupt the region.
bool isBanded(std::span<const Rect> rects)
{
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect &r = rects[i];
        if (r.right <= r.left || r.bottom <= r.top)
            return false;
        if (i == 0)
            continue;
        const Rect &p = rects[i - 1];
        if (r.top == p.top) {
            if (r.bottom != p.bottom || r.left <= p.right)
                return false;
        } else if (r.top < p.bottom) {
            return false;
        }
    }
    return true;
}

} // namespace

Region Region::rectangle(int left, int top, int right, int bottom)
{
    return Region(QRegion(toQRect(left, top, right, bottom)));
}

Region Region::fromRects(std::span<const Rect> rects)
{
    if (rects.empty())
        return {};
    if (!isBanded(rects)) {
        QRegion region;
        for (const Rect &r : rects)
            region += toQRect(r.left, r.top, r.right, r.bottom);
        return Region(std::move(region));
    }
    std::vector<QRect> qrects;
    qrects.reserve(rects.size());
    for (const Rect &r : rects)
        qrects.push_back(toQRect(r.left, r.top, r.right, r.bottom));
    QRegion region;
    region.setRects(qrects.data(), static_cast<int>(qrects.size()));
    return Region(std::move(region));
}

void Region::setRect(int left, int top, int right, int bottom)
{
    m_region = QRegion(toQRect(left, top, right, bottom));
}

void Region::xorWith(const Region &other)
{
    m_region ^= other.m_region;
}

void Region::copyFrom(const Region &other)
{
    m_region = other.m_region;
}

bool Region::isEmpty() const
{
    return m_region.isEmpty();
}

int Region::rectCount() const
{
    return m_region.rectCount();
}

std::int64_t Region::area() const
{
    std::int64_t total = 0;
    for (const QRect &r : m_region)
        total += std::int64_t{r.width()} * r.height();
    return total;
}

bool Region::contains(int x, int y) const
{
    return m_region.contains(QPoint(x, y));
}

Rect Region::boundingRect() const
{
    const QRect box = m_region.boundingRect();
    if (box.isEmpty())
        return {};
    return {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
}

bool operator==(const Region &a, const Region &b)
{
    return (a.m_region ^ b.m_region).isEmpty();
}

} // namespace platform
