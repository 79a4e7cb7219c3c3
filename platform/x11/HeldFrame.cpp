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

bool HeldFrame::drawOnOutput(const QRect &area)
{
    return m_output->drawFrame(m_frame.key(), m_frame.size(), area & m_onScreen, composer());
}

void HeldFrame::prepareOnOutput()
{
    m_output->prepareFrame(m_frame.key(), m_frame.size(), composer());
}

x11::FrameOutput::Composer HeldFrame::composer()
{
    return [this](const QRect &part) -> const QImage & {
        return m_frame.composed(part);
    };
}

bool HeldFrame::outputWorks()
{
    if (m_output == nullptr)
        return false;
    if (!m_output->fault())
        return true;
    const std::string why = *m_output->fault();
    m_output.reset();
    m_outputLost(why);
    return false;
}

bool HeldFrame::shown(std::uint8_t depth, bool openOutput)
{
    const std::lock_guard guard(m_lock);
    m_depth = depth;
    m_frame.setCutout(depth == 32 ? Cutout::Transparent : Cutout::Background);
    if (m_output == nullptr && openOutput)
        m_output = x11::FrameOutput::open(m_window.windowHandle());
    if (m_pendingShape) {
        // In place before the window maps, so no frame shows uncut.
        applyShape(*m_pendingShape);
        m_pendingShape.reset();
        if (outputWorks()) {
            m_output->sync();
            outputWorks();
        }
    }
    m_shown = true;
    return m_output != nullptr;
}

void HeldFrame::hidden()
{
    const std::lock_guard guard(m_lock);
    m_shown = false;
    m_shownKey = 0;
    if (m_queuedShape)
        m_pendingShape = takeQueuedShape();
}

void HeldFrame::placed(qreal ratio, const QRect &onScreen)
{
    const std::lock_guard guard(m_lock);
    if (ratio != m_frame.ratio()) {
        // The frames the server keeps are of the old size.
        m_frame.setRatio(ratio);
        if (outputWorks())
            m_output->forgetFrames();
    }
    m_onScreen = onScreen;
}

void HeldFrame::outputFailed()
{
    const std::lock_guard guard(m_lock);
    if (m_lastShape && m_cutsOutline && m_shown)
        applyShape(*m_lastShape);
}

bool HeldFrame::hasOutput()
{
    const std::lock_guard guard(m_lock);
    return outputWorks();
}

void HeldFrame::holdFrame(const frame::Frame &next)
{
    const std::lock_guard guard(m_lock);
    m_frame.hold(next);
    m_shownKey = 0;
    // The UI thread is handed the first frame of each picture; the frames the server keeps
    // of the last picture will not be shown again, nor will their outlines.
    forgetOutlines();
    if (outputWorks())
        m_output->forgetFrames();
    if (!m_shown)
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
    if (!x11::putFrame(m_window.windowHandle(), m_depth, m_frame.composed(m_onScreen), m_onScreen))
        m_window.update();
    narrowOutline();
}

void HeldFrame::releaseFrame()
{
    const std::lock_guard guard(m_lock);
    m_frame.clear();
    m_shownKey = 0;
    forgetOutlines();
    if (outputWorks()) {
        m_output->forgetFrames();
        flushOutput();
    }
}

bool HeldFrame::presentFromWorkerThread(const frame::Frame &next, const Region *shape,
                                        std::optional<std::size_t> maxRects)
{
    const std::lock_guard guard(m_lock);
    if (!outputWorks())
        return false;
    if (shape == nullptr && m_shown && next.cacheKey() == m_shownKey && m_shownArea == m_onScreen)
        return true;
    const std::optional<Outline> given =
        shape != nullptr ? std::optional(outlineOf(next, *shape, maxRects)) : std::nullopt;
    if (given) {
        m_frame.setOutline(given->shape);
        m_lastShape = given->shape;
    }
    m_frame.hold(next);
    m_shownKey = 0;
    // An outline the UI thread gave and no frame has yet drawn goes with this frame, unless
    // the frame brings its own.
    const std::optional<QRegion> queued = takeQueuedShape();
    const QRegion *outline = given ? &given->shape : queued ? &*queued : nullptr;
    if (!m_shown) {
        if (outline != nullptr && m_cutsOutline)
            m_pendingShape = *outline;
        return true;
    }
    // The outline, the frame and the narrowed outline leave in one flush, so nothing sees
    // the window between them.
    prepareOnOutput();
    if (outline != nullptr && m_cutsOutline)
        widenOutline(*outline, given ? given->key : 0);
    const bool drawn = drawOnOutput();
    narrowOutline();
    if (flushOutput() && drawn) {
        m_shownKey = next.cacheKey();
        m_shownArea = m_onScreen;
        return true;
    }
    // A failed output gave nothing: the frame goes the toolkit's way, outline and all.
    if (m_output == nullptr)
        return false;
    QMetaObject::invokeMethod(&m_window, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    return true;
}

void HeldFrame::setShape(const QRegion &shape)
{
    const std::lock_guard guard(m_lock);
    m_frame.setOutline(shape);
    m_shownKey = 0;
    m_lastShape = shape;
    if (!m_cutsOutline)
        return;
    if (!m_shown) {
        m_pendingShape = shape;
        return;
    }
    m_pendingShape.reset();
    if (!outputWorks()) {
        widenOutline(shape);
        return;
    }
    // The frame that comes with the outline is drawn in the same batch; should none come,
    // the outline is sent once the event loop has the window again.
    m_queuedShape = shape;
    if (!std::exchange(m_shapeSendQueued, true))
        QMetaObject::invokeMethod(
            &m_window, [this] { sendQueuedShape(); }, Qt::QueuedConnection);
}

void HeldFrame::sendQueuedShape()
{
    const std::lock_guard guard(m_lock);
    m_shapeSendQueued = false;
    const std::optional<QRegion> shape = takeQueuedShape();
    if (!shape)
        return;
    if (!m_shown) {
        m_pendingShape = shape;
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
    auto kept = m_outlines.find(&shape);
    if (kept != m_outlines.end() && kept->second.frameKey == next.cacheKey())
        return kept->second;
    Outline outline{next.cacheKey(), shapeOutline(shape, whole, maxRects), 0};
    const auto rects = static_cast<std::size_t>(outline.shape.rectCount());
    if (outline.frameKey == 0 || m_outlineRects + rects > kKeptOutlineRects)
        return outline;
    outline.key = ++m_lastOutlineKey;
    if (kept != m_outlines.end())
        m_outlineRects -= static_cast<std::size_t>(kept->second.shape.rectCount());
    m_outlines.insert_or_assign(&shape, outline);
    m_outlineRects += rects;
    return outline;
}

void HeldFrame::forgetOutlines()
{
    m_outlines.clear();
    m_outlineRects = 0;
}

bool HeldFrame::showsHeldFrame()
{
    const std::lock_guard guard(m_lock);
    return m_shown && m_shownKey != 0 && m_shownKey == m_frame.key() && m_shownArea == m_onScreen &&
           outputWorks() && m_output->isBackground(m_shownKey);
}

std::optional<QRegion> HeldFrame::takeQueuedShape()
{
    std::optional<QRegion> shape = std::move(m_queuedShape);
    m_queuedShape.reset();
    return shape;
}

void HeldFrame::applyShape(const QRegion &shape)
{
    m_narrowTo.reset();
    sendShape(toDevicePixels(shape, m_frame.ratio()));
}

void HeldFrame::widenOutline(const QRegion &shape, std::uint64_t key)
{
    const QRegion device = toDevicePixels(shape, m_frame.ratio());
    const bool transparent = m_frame.cutout() == Cutout::Transparent && m_sentShape.has_value();
    m_narrowTo.reset();
    if (transparent && outputWorks()) {
        // The server unites the new outline with the one it has, which costs the frame a request
        // of a few bytes where the outline is kept.
        m_narrowTo = device;
        m_narrowKey = key;
        m_output->setShape(device, key, true);
        return;
    }
    const bool widen = transparent && !m_sentShape->subtracted(device).isEmpty();
    if (widen) {
        m_narrowTo = device;
        m_narrowKey = key;
    }
    sendShape(widen ? device.united(*m_sentShape) : device, widen ? 0 : key);
}

void HeldFrame::narrowOutline()
{
    if (const std::optional<QRegion> device = std::exchange(m_narrowTo, std::nullopt))
        sendShape(*device, m_narrowKey);
}

void HeldFrame::sendShape(const QRegion &device, std::uint64_t key)
{
    m_sentShape = device;
    if (outputWorks())
        m_output->setShape(device, key);
    else if (!x11::setShape(m_window.windowHandle(), device))
        m_window.setMask(device);
}

void WidgetPainter::drawHeldFrame()
{
    const std::lock_guard lock(m_held.m_lock);
    const QImage &frame = m_held.m_frame.composed(toDevicePixels(m_area, m_held.m_frame.ratio()));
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
    const std::lock_guard lock(m_held.m_lock);
    const QRect rows = QRect(QPoint(0, 0), m_held.m_frame.size()) & m_area;
    if (rows.isEmpty() || !m_held.outputWorks() || !m_held.drawOnOutput(rows))
        return;
    m_drawn = rows;
}

void OutputPainter::fillRest()
{
    const std::lock_guard lock(m_held.m_lock);
    if (!m_held.outputWorks())
        return;
    m_held.m_output->fill(QRegion(m_area & m_held.m_onScreen).subtracted(m_drawn),
                          m_held.m_frame.backgroundPixel());
    // The frame and the fill leave together; a failure is seen now, not at the frame frame.
    m_held.flushOutput();
}

} // namespace platform::x11
