#include "HeldFrame.h"

#include "QtRegion.h"
#include "X11WindowState.h"

#include <QBackingStore>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <utility>

namespace platform::x11 {
namespace {

// Qt keeps an empty mask as "no mask", which would show the whole window; a pixel outside the
// window leaves the X server nothing to show, which is what an empty outline means.
const QRegion kNothingVisible(-1, -1, 1, 1);

// The rectangles of outlines kept converted for the frames that come again, a few megabytes: a
// picture cut finer than that converts the rest of its outlines each time they come.
constexpr std::size_t kKeptOutlineRects = std::size_t{1} << 18;

// The window's backing store as an image, when rows can be copied into it as they are: a QPainter
// hands the copy of a picture of a few hundred rows to a pool of threads, which costs more thread
// wake-ups than the copy itself.
QImage *copyableBackingStore(QWidget &widget)
{
    QBackingStore *store = widget.backingStore();
    QPaintDevice *device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const bool opaqueRgb = image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied;
    return opaqueRgb && image->devicePixelRatio() == 1.0 ? image : nullptr;
}

} // namespace

QRegion shapeOutline(const Region &shape, const QRect &whole, std::optional<std::size_t> maxRects)
{
    // A shape too long for one request would cost the connection; the whole rectangle shows the
    // frame instead, as when a shape cannot be made at all.
    if (maxRects && static_cast<std::size_t>(shape.rectCount()) > *maxRects)
        return QRegion(whole);
    return shape.isEmpty() ? kNothingVisible : toQRegion(shape);
}

void HeldFrame::holdFrame(const frame::Frame &next)
{
    const std::lock_guard guard(lock);
    this->frame.hold(next);
    shownKey = 0;
    // The UI thread is handed the first frame of each picture; the frames the server keeps
    // of the last picture will not be shown again, nor will their outlines.
    forgetOutlines();
    if (outputWorks())
        output->forgetFrames();
    if (!shown)
        return;
    // Straight to the window where the X server takes the pixels as they are; the toolkit's
    // paint would cost a round trip to the server and two thread wake-ups more a frame.
    if (outputWorks()) {
        prepareOnOutput();
        if (const std::optional<QRegion> shape = takeQueuedShape())
            widenOutline(*shape);
        const bool drawn = drawOnOutput();
        narrowOutline();
        if (flushOutput() && drawn)
            return;
    }
    if (const std::optional<QRegion> shape = takeQueuedShape())
        widenOutline(*shape);
    if (!x11::putFrame(window.windowHandle(), depth, this->frame.composed(onScreen), onScreen))
        window.update();
    narrowOutline();
}

void HeldFrame::releaseFrame()
{
    const std::lock_guard guard(lock);
    // The window keeps what the server last drew, and no frame handed ahead comes after it.
    takeBackHeldFrames(false);
    this->frame.clear();
    shownKey = 0;
    forgetOutlines();
    if (outputWorks()) {
        output->forgetFrames();
        flushOutput();
    }
}

bool HeldFrame::presentFromWorkerThread(const frame::Frame &next, const Region *shape,
                                        std::optional<std::size_t> maxRects,
                                        std::optional<std::chrono::steady_clock::time_point> due)
{
    const std::lock_guard guard(lock);
    if (!outputWorks())
        return false;
    if (shape == nullptr && shown && next.cacheKey() == shownKey && shownArea == onScreen)
        return true;
    const std::optional<Outline> given =
        shape != nullptr ? std::optional(outlineOf(next, *shape, maxRects)) : std::nullopt;
    if (due && !(mayHoldBack(next, given) && output->holdUntil(*due)))
        return false;
    if (given) {
        this->frame.setOutline(given->shape);
        lastShape = given->shape;
    }
    this->frame.hold(next);
    shownKey = 0;
    // An outline the UI thread gave and no frame has yet drawn goes with this frame, unless
    // the frame brings its own.
    const std::optional<QRegion> queued = takeQueuedShape();
    const QRegion *outline = given ? &given->shape : queued ? &*queued : nullptr;
    if (!shown) {
        if (outline != nullptr && cutsOutline)
            pendingShape = *outline;
        return true;
    }
    // The outline, the frame and the narrowed outline leave in one flush, so nothing sees
    // the window between them.
    prepareOnOutput();
    if (outline != nullptr && cutsOutline)
        widenOutline(*outline, given ? given->key : 0);
    const bool drawn = drawOnOutput();
    narrowOutline();
    // A frame held back leaves with the others of its handful, when the caller sends them.
    const bool sent = due ? outputWorks() : flushOutput();
    if (sent && drawn) {
        shownKey = next.cacheKey();
        shownArea = onScreen;
        return true;
    }
    // A failed output gave nothing: the frame goes the toolkit's way, outline and all.
    if (output == nullptr)
        return false;
    QMetaObject::invokeMethod(&window, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    return true;
}

bool HeldFrame::mayHoldBack(const frame::Frame &next, const std::optional<Outline> &outline)
{
    return shown && toolkitPainted && !queuedShape && output->keepsFrame(next.cacheKey()) &&
           (!outline || !cutsOutline || (outline->key != 0 && output->keepsShape(outline->key)));
}

void HeldFrame::sendHeldBack()
{
    const std::lock_guard guard(lock);
    flushOutput();
}

void HeldFrame::takeBackHeldFrames(bool showHeld)
{
    if (!outputWorks() || !output->dropHeldRequests() || !showHeld || !outputWorks())
        return;
    if (lastShape && cutsOutline)
        applyShape(*lastShape);
    const bool drawn = drawOnOutput();
    if (flushOutput() && drawn) {
        shownKey = this->frame.key();
        shownArea = onScreen;
    }
}

void HeldFrame::setShape(const QRegion &shape)
{
    const std::lock_guard guard(lock);
    this->frame.setOutline(shape);
    shownKey = 0;
    lastShape = shape;
    if (!cutsOutline)
        return;
    if (!shown) {
        pendingShape = shape;
        return;
    }
    pendingShape.reset();
    if (!outputWorks()) {
        widenOutline(shape);
        return;
    }
    // The frame that comes with the outline is drawn in the same batch; should none come,
    // the outline is sent once the event loop has the window again.
    queuedShape = shape;
    if (!std::exchange(shapeSendQueued, true))
        QMetaObject::invokeMethod(
            &window, [this] { sendQueuedShape(); }, Qt::QueuedConnection);
}

void HeldFrame::sendQueuedShape()
{
    const std::lock_guard guard(lock);
    shapeSendQueued = false;
    const std::optional<QRegion> shape = takeQueuedShape();
    if (!shape)
        return;
    if (!shown) {
        pendingShape = shape;
        return;
    }
    widenOutline(*shape);
    narrowOutline();
    flushOutput();
}

HeldFrame::Outline HeldFrame::outlineOf(const frame::Frame &next, const Region &shape,
                                        std::optional<std::size_t> maxRects)
{
    const QRect whole(0, 0, static_cast<int>(next.width()), static_cast<int>(next.height()));
    auto kept = outlines.find(&shape);
    if (kept != outlines.end() && kept->second.frameKey == next.cacheKey())
        return kept->second;
    Outline outline{next.cacheKey(), shapeOutline(shape, whole, maxRects), 0};
    const auto rects = static_cast<std::size_t>(outline.shape.rectCount());
    if (outline.frameKey == 0 || outlineRects + rects > kKeptOutlineRects)
        return outline;
    outline.key = ++lastOutlineKey;
    if (kept != outlines.end())
        outlineRects -= static_cast<std::size_t>(kept->second.shape.rectCount());
    outlines.insert_or_assign(&shape, outline);
    outlineRects += rects;
    return outline;
}

void HeldFrame::forgetOutlines()
{
    outlines.clear();
    outlineRects = 0;
}

bool HeldFrame::showsHeldFrame()
{
    const std::lock_guard guard(lock);
    return shown && shownKey != 0 && shownKey == this->frame.key() && shownArea == onScreen &&
           outputWorks() && output->isBackground(shownKey);
}

std::optional<QRegion> HeldFrame::takeQueuedShape()
{
    std::optional<QRegion> shape = std::move(queuedShape);
    queuedShape.reset();
    return shape;
}

void HeldFrame::applyShape(const QRegion &shape)
{
    narrowTo.reset();
    sendShape(toDevicePixels(shape, this->frame.ratio()));
}

void HeldFrame::widenOutline(const QRegion &shape, std::uint64_t key)
{
    const QRegion device = toDevicePixels(shape, this->frame.ratio());
    const bool transparent = this->frame.cutout() == Cutout::Transparent && sentShape.has_value();
    narrowTo.reset();
    if (transparent && outputWorks()) {
        // The server unites the new outline with the one it has, which costs the frame a request
        // of a few bytes where the outline is kept.
        narrowTo = device;
        narrowKey = key;
        output->setShape(device, key, true);
        return;
    }
    const bool widen = transparent && !sentShape->subtracted(device).isEmpty();
    if (widen) {
        narrowTo = device;
        narrowKey = key;
    }
    sendShape(widen ? device.united(*sentShape) : device, widen ? 0 : key);
}

void HeldFrame::narrowOutline()
{
    if (const std::optional<QRegion> device = std::exchange(narrowTo, std::nullopt))
        sendShape(*device, narrowKey);
}

void HeldFrame::sendShape(const QRegion &device, std::uint64_t key)
{
    sentShape = device;
    if (outputWorks())
        output->setShape(device, key);
    else if (!x11::setShape(window.windowHandle(), device))
        window.setMask(device);
}

void WidgetPainter::drawHeldFrame()
{
    const std::lock_guard lock(m_held.lock);
    const QImage &frame = m_held.frame.composed(toDevicePixels(m_area, m_held.frame.ratio()));
    if (frame.isNull())
        return;
    const qreal ratio = frame.devicePixelRatio();
    const QRect rows = m_area & QRect(QPoint(0, 0), frame.deviceIndependentSize().toSize());
    QImage *store = ratio == 1.0 ? copyableBackingStore(m_widget) : nullptr;
    if (store != nullptr && store->rect().contains(rows)) {
        const auto bytes = static_cast<std::size_t>(rows.width()) * 4u;
        const auto offset = static_cast<std::ptrdiff_t>(rows.left()) * 4;
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            std::memcpy(store->scanLine(y) + offset, frame.constScanLine(y) + offset, bytes);
    } else {
        QPainter(&m_widget).drawImage(QRectF(rows), frame, QRectF(toDevicePixels(rows, ratio)));
    }
    m_drawn = rows;
}

void WidgetPainter::fillRest()
{
    if (m_drawn == m_area)
        return;
    QPainter painter(&m_widget);
    painter.setClipRegion(QRegion(m_area).subtracted(m_drawn));
    painter.fillRect(m_area, m_background);
}

void OutputPainter::drawHeldFrame()
{
    const std::lock_guard lock(m_held.lock);
    const QRect rows = QRect(QPoint(0, 0), m_held.frame.size()) & m_area;
    if (rows.isEmpty() || !m_held.outputWorks() || !m_held.drawOnOutput(rows))
        return;
    m_drawn = rows;
}

void OutputPainter::fillRest()
{
    const std::lock_guard lock(m_held.lock);
    if (!m_held.outputWorks())
        return;
    m_held.output->fill(QRegion(m_area & m_held.onScreen).subtracted(m_drawn),
                        m_held.frame.backgroundPixel());
    // The frame and the fill leave together; a failure is seen now, not at the frame frame.
    m_held.flushOutput();
}

} // namespace platform::x11
