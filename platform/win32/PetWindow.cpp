#include "platform/PetWindow.h"

#include "DisplayScale.h"
#include "ForeignMoveGuard.h"
#include "Guarded.h"
#include "OpaqueFrame.h"
#include "Win32PetWindow.h"
#include "WindowClass.h"
#include "platform/Desktop.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboPetWindow";
// A command posted to the window, run once the handler that posted it has returned.
constexpr UINT kCommandMessage = WM_APP + 1;
// Puts the window back where the program last placed it, after a move it did not make.
constexpr UINT kPlaceAgainMessage = WM_APP + 2;

Point clientPoint(LPARAM lParam)
{
    // Signed, as a captured mouse left or above the window gives negative positions.
    return win32::toLogical(
        POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
}

Key keyOf(WPARAM virtualKey, LPARAM lParam)
{
    // The keypad's Enter is Return with the extended-key flag.
    constexpr LPARAM kExtendedKey = 1 << 24;
    switch (virtualKey) {
    case VK_RETURN:
        return (lParam & kExtendedKey) != 0 ? Key::Enter : Key::Return;
    case VK_ESCAPE:
        return Key::Escape;
    default:
        return Key::Other;
    }
}

COLORREF colourOf(std::uint32_t rgb)
{
    return RGB((rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu);
}

// The region the system makes of `shape`, in one call from its banded rectangles; null when it
// cannot make it (too many rectangles for its memory).
HRGN toHrgn(const Region &shape)
{
    const std::span<const Rect> rects = shape.rects();
    if (rects.size() > (std::numeric_limits<DWORD>::max() - sizeof(RGNDATAHEADER)) / sizeof(RECT))
        return nullptr;
    const Rect bound = shape.boundingRect();
    RGNDATAHEADER header{};
    header.dwSize = sizeof header;
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(rects.size());
    header.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    header.rcBound = {bound.left, bound.top, bound.right, bound.bottom};
    std::vector<RECT> data;
    // RGNDATA is the header followed by the rectangles; RECT's alignment suits both.
    static_assert(sizeof(RGNDATAHEADER) % sizeof(RECT) == 0);
    constexpr std::size_t kHeaderRects = sizeof(RGNDATAHEADER) / sizeof(RECT);
    data.resize(kHeaderRects + rects.size());
    std::memcpy(data.data(), &header, sizeof header);
    for (std::size_t i = 0; i < rects.size(); ++i)
        data[kHeaderRects + i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    const auto bytes = static_cast<DWORD>(data.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, bytes, reinterpret_cast<const RGNDATA *>(data.data()));
}

// Paints the held frame at the window's origin, and the background wherever it does not.
class WindowPainter final : public FramePainter {
public:
    // `visible`: the part of the window that lies on the monitors, in its device pixels; only
    // that part of the frame is composed.
    WindowPainter(HDC dc, OpaqueFrame &frame, const Rect &visible)
        : m_dc(dc)
        , m_frame(frame)
        , m_visible(visible)
    {}

    void drawHeldFrame() override
    {
        const OpaqueFrame::Part part = m_frame.composed(m_visible);
        if (part.isEmpty())
            return;
        const LONG width = part.area.right - part.area.left;
        const LONG height = part.area.bottom - part.area.top;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // Negative: top row first, as the frame's rows are.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // The paint's clipping keeps the copy to the area being repainted.
        SetDIBitsToDevice(m_dc, part.area.left, part.area.top, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                          part.pixels, &info, DIB_RGB_COLORS);
        m_drawn = {part.area.left, part.area.top, part.area.right, part.area.bottom};
    }

    // Erases what the frame did not cover.
    void fillRest(const RECT &area, HBRUSH background)
    {
        ExcludeClipRect(m_dc, m_drawn.left, m_drawn.top, m_drawn.right, m_drawn.bottom);
        FillRect(m_dc, &area, background);
    }

private:
    HDC m_dc;
    OpaqueFrame &m_frame;
    Rect m_visible;
    RECT m_drawn{};
};

} // namespace

class PetWindow::Widget {
public:
    Widget(PetWindowEvents &events, std::uint32_t backgroundRgb)
        : m_events(events)
        , m_frame(backgroundRgb)
        , m_background(CreateSolidBrush(colourOf(backgroundRgb)))
    {
        m_frame.setRatio(win32::displayScale());
        // Double clicks are reported only to classes that ask for them.
        win32::registerWindowClass(kWindowClass, windowProc, CS_DBLCLKS);
        // A tool window has no taskbar button; a popup has no frame or title bar.
        if (win32::createOwnedWindow(this, kWindowClass, L"Tumbo", WS_EX_TOOLWINDOW, WS_POPUP,
                                     nullptr) == nullptr)
            throw std::runtime_error("cannot create the pet window");
    }

    ~Widget()
    {
        // The messages of the window's destruction (a capture it loses among them) no longer
        // reach the program, which is being taken down.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        DeleteObject(m_background);
    }

    Widget(const Widget &) = delete;
    Widget &operator=(const Widget &) = delete;

    HWND handle() const { return m_hwnd; }

    // False when the system refused the region, which is then deleted here.
    bool setShape(const Region &shape)
    {
        m_shape = shape;
        // An empty region hides every pixel, which is what an empty outline means; a region the
        // system cannot make shows the whole rectangle, as a shape too long for the X server
        // does on Linux. The window owns a region it takes.
        HRGN region = nullptr;
        try {
            region = shape.isEmpty() ? CreateRectRgn(0, 0, 0, 0)
                                     : toHrgn(toDevicePixels(shape, win32::displayScale()));
        } catch (const std::bad_alloc &) {
            // The rectangles' copy did not fit in memory: a region the system cannot make.
        }
        if (region != nullptr && SetWindowRgn(m_hwnd, region, TRUE) != 0)
            return true;
        if (region != nullptr)
            DeleteObject(region);
        // Without a region the window shows its whole rectangle. Said once a run: a picture too
        // finely cut is refused at every frame.
        SetWindowRgn(m_hwnd, nullptr, TRUE);
        if (!std::exchange(s_refusalLogged, true))
            win32::debugLine(L"tumbo: the system refused a frame's window region; the pet shows "
                             L"its whole rectangle while it does");
        return false;
    }

    void holdFrame(const frame::Frame &frame)
    {
        m_frame.hold(frame);
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    void releaseFrame() { m_frame.clear(); }

    // Puts the window at `logical`, in the program's pixels.
    void place(const Rect &logical, Placing placing)
    {
        m_placed = logical;
        m_placing = placing;
        m_foreignMoveUndone = false;
        // The user's place chosen anew ends what a change of the display began.
        if (placing == Placing::UserPlace)
            m_displayChanged = false;
        applyPlacement();
    }

    void invalidate() { InvalidateRect(m_hwnd, nullptr, FALSE); }

    void setTimer(int id, int periodMs)
    {
        SetTimer(m_hwnd, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
    }

    void requestMoveCursor() { m_moveCursorRequested = true; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *widget = win32::windowOwner<Widget>(hwnd, message, lParam);
        // The handle is known from the first message on, before CreateWindowExW returns it, as
        // the messages of the window's creation need it.
        if (widget != nullptr && widget->m_hwnd == nullptr)
            widget->m_hwnd = hwnd;
        if (widget == nullptr || message == WM_NCDESTROY)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // A message whose handler fails is left to the default handling.
        return win32::guarded(
            L"the pet window", [&] { return widget->onMessage(message, wParam, lParam); },
            [&] { return DefWindowProcW(hwnd, message, wParam, lParam); });
    }

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_DPICHANGED:
            // A monitor's scale changed, or the pet crossed to a monitor of another scale; only
            // a new scale of the primary monitor changes the pet's, which keeps its place and
            // size in its own pixels. The suggested rectangle is not taken for the same reason.
            // A higher scale makes the screen smaller in those pixels, so the program then puts
            // the pet where it fits.
            m_displayChanged = true;
            followScale(win32::primaryMonitorDpi());
            m_events.OnDisplayChange();
            return 0;
        case WM_DISPLAYCHANGE:
            // A new resolution or monitor may bring a new scale too.
            m_displayChanged = true;
            followScale(win32::primaryMonitorDpi());
            m_events.OnDisplayChange();
            return DefWindowProcW(m_hwnd, message, wParam, lParam);
        case WM_ERASEBKGND:
            // The paint fills every pixel itself; erasing first would flash the background.
            return 1;
        case WM_LBUTTONDOWN:
            // Every mouse message goes to the window until the button is released, so a drag
            // that outruns the window keeps it.
            SetCapture(m_hwnd);
            dispatchMouse([&] { m_events.OnLButtonDown(clientPoint(lParam)); });
            return 0;
        case WM_LBUTTONUP:
            endCapture();
            dispatchMouse([&] { m_events.OnLButtonUp(clientPoint(lParam)); });
            deliverHeldLeave();
            return 0;
        case WM_LBUTTONDBLCLK:
            dispatchMouse([&] { m_events.OnLButtonDblClk(clientPoint(lParam)); });
            return 0;
        case WM_RBUTTONUP:
            // Answered here, so no WM_CONTEXTMENU follows.
            dispatchMouse([&] { m_events.OnRButtonUp(clientPoint(lParam)); });
            return 0;
        case WM_MOUSEMOVE:
            trackLeave();
            dispatchMouse([&] { m_events.OnMouseMove(clientPoint(lParam)); });
            return 0;
        case WM_MOUSELEAVE:
            m_trackingLeave = false;
            // A drag moves the window after the cursor, which leaves it for a moment; as on
            // Linux, the leave is reported once the button is released.
            if (GetCapture() == m_hwnd)
                m_leaveHeld = true;
            else
                m_events.OnMouseLeave();
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away in the middle of a drag (another window took it) ends the drag
            // as a release would, since no WM_LBUTTONUP will come.
            if (!m_releasingCapture && lParam != reinterpret_cast<LPARAM>(m_hwnd)) {
                m_events.OnLButtonUp(cursorInClient());
                deliverHeldLeave();
            }
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && m_moveCursorShown) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
            if (m_events.PreTranslateMessage(keyOf(wParam, lParam)))
                return 0;
            break;
        case WM_TIMER:
            m_events.OnTimer(static_cast<int>(wParam));
            return 0;
        case kCommandMessage:
            m_events.OnCommand(static_cast<int>(wParam));
            return 0;
        case WM_WINDOWPOSCHANGED:
            noticeForeignMove(*reinterpret_cast<const WINDOWPOS *>(lParam));
            break;
        case kPlaceAgainMessage:
            // A change of the display since the undo was posted makes it a rescue's to keep.
            if (m_placed && !m_displayChanged)
                applyPlacement();
            return 0;
        case WM_CLOSE:
            // The program decides how it ends; the window stays until it is destroyed.
            m_events.OnClose();
            return 0;
        default:
            break;
        }
        return DefWindowProcW(m_hwnd, message, wParam, lParam);
    }

    void paint()
    {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(m_hwnd, &ps);
        WindowPainter painter(dc, m_frame, visiblePart());
        m_events.OnPaint(painter);
        painter.fillRest(ps.rcPaint, m_background);
        EndPaint(m_hwnd, &ps);
    }

    void applyPlacement()
    {
        const Rect device = toDevicePixels(*m_placed, win32::displayScale());
        m_applyingPlacement = true;
        SetWindowPos(m_hwnd, nullptr, device.left, device.top, device.right - device.left,
                     device.bottom - device.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        m_applyingPlacement = false;
    }

    // Only the program moves the pet, yet Wine under a reparenting window manager may take a
    // configure event it reads late for a move to the frame's corner: the window stays where X
    // shows it while Wine hit-tests it elsewhere, and no click reaches it. Such a move is undone
    // once, posted, as the system is in the middle of one; a second is kept, so a manager that
    // holds the window somewhere else wins instead of fighting the program for ever. A move the
    // rule does not undo (a rescue after a change of the display among them) is kept too.
    void noticeForeignMove(const WINDOWPOS &pos)
    {
        if (m_applyingPlacement || !m_placed || (pos.flags & SWP_NOMOVE) != 0)
            return;
        const Rect device = toDevicePixels(*m_placed, win32::displayScale());
        if (pos.x == device.left && pos.y == device.top)
            return;
        if (win32::undoForeignMove({*m_placed, primaryScreenRect(), m_placing, m_displayChanged,
                                    m_foreignMoveUndone})) {
            m_foreignMoveUndone = true;
            PostMessageW(m_hwnd, kPlaceAgainMessage, 0, 0);
            return;
        }
        RECT now{};
        GetWindowRect(m_hwnd, &now);
        m_placed = win32::toLogical(now);
    }

    // Resizes, reshapes and repaints the window at the scale `dpi` gives, when it is new.
    void followScale(UINT dpi)
    {
        if (!win32::useDpi(dpi))
            return;
        m_frame.setRatio(win32::displayScale());
        if (m_placed)
            applyPlacement();
        if (m_shape)
            setShape(*m_shape);
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    // The part of the window on the monitors, in its own device pixels: what lies off them is
    // never seen, and a picture far larger than the screen is composed for what shows.
    Rect visiblePart() const
    {
        RECT window{};
        GetWindowRect(m_hwnd, &window);
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        const int bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        return {std::max<int>(left, window.left) - window.left,
                std::max<int>(top, window.top) - window.top,
                std::min<int>(right, window.right) - window.left,
                std::min<int>(bottom, window.bottom) - window.top};
    }

    // The move cursor lasts for the mouse message that asked for it; the next one without the
    // request brings the class's arrow back.
    template<typename Handler> void dispatchMouse(Handler handler)
    {
        m_moveCursorRequested = false;
        handler();
        if (m_moveCursorRequested != m_moveCursorShown)
            SetCursor(LoadCursorW(nullptr, m_moveCursorRequested ? IDC_SIZEALL : IDC_ARROW));
        m_moveCursorShown = m_moveCursorRequested;
    }

    // Windows reports a leave only to a window that asked for the next one.
    void trackLeave()
    {
        if (m_trackingLeave)
            return;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hwnd;
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    }

    void endCapture()
    {
        m_releasingCapture = true;
        ReleaseCapture();
        m_releasingCapture = false;
    }

    // A leave held back during a drag, reported once the drag is over if the cursor is still out.
    void deliverHeldLeave()
    {
        if (!m_leaveHeld)
            return;
        m_leaveHeld = false;
        POINT cursor{};
        GetCursorPos(&cursor);
        if (WindowFromPoint(cursor) != m_hwnd)
            m_events.OnMouseLeave();
        else
            trackLeave();
    }

    Point cursorInClient() const
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(m_hwnd, &cursor);
        return win32::toLogical(cursor);
    }

    static inline bool s_refusalLogged = false;
    PetWindowEvents &m_events;
    OpaqueFrame m_frame;
    // Where the program last put the window and the outline it last gave, in its own pixels,
    // for a change of scale to apply again.
    std::optional<Rect> m_placed;
    std::optional<Region> m_shape;
    Placing m_placing = Placing::UserPlace;
    bool m_applyingPlacement = false;
    bool m_foreignMoveUndone = false;
    // The display has changed since the program last put the window at the user's place.
    bool m_displayChanged = false;
    HBRUSH m_background;
    HWND m_hwnd = nullptr;
    bool m_trackingLeave = false;
    bool m_leaveHeld = false;
    bool m_releasingCapture = false;
    bool m_moveCursorRequested = false;
    bool m_moveCursorShown = false;
};

PetWindow::PetWindow(PetWindowEvents &events, std::uint32_t backgroundRgb)
    : m_events(events)
    , m_widget(std::make_unique<Widget>(events, backgroundRgb))
    // Windows takes any region it can make; one it cannot make shows the whole rectangle.
    , m_maxShapeRects(std::nullopt)
{}

PetWindow::~PetWindow() = default;

void PetWindow::moveWindow(int x, int y, int width, int height, Placing placing)
{
    m_widget->place(Rect{x, y, x + width, y + height}, placing);
}

Rect PetWindow::windowRect() const
{
    RECT r{};
    GetWindowRect(m_widget->handle(), &r);
    return win32::toLogical(r);
}

bool PetWindow::setShape(const Region &shape)
{
    return m_widget->setShape(shape);
}

void PetWindow::holdFrame(const frame::Frame &frame)
{
    m_widget->holdFrame(frame);
}

bool PetWindow::presentFromWorkerThread(const frame::Frame &, const Region *)
{
    // SetWindowRgn and the paint of a window of the UI thread are synchronous calls into that
    // thread, which may at that moment be waiting for the worker to end: the frame goes through
    // the UI thread's setShape() and holdFrame() instead.
    return false;
}

void PetWindow::releaseFrame()
{
    m_widget->releaseFrame();
}

void PetWindow::invalidate()
{
    m_widget->invalidate();
}

void PetWindow::show(Activation activation)
{
    ShowWindow(m_widget->handle(),
               activation == Activation::Activate ? SW_SHOW : SW_SHOWNOACTIVATE);
}

void PetWindow::hide()
{
    ShowWindow(m_widget->handle(), SW_HIDE);
}

bool PetWindow::isVisible() const
{
    return IsWindowVisible(m_widget->handle()) != FALSE;
}

void PetWindow::setTopmost(Topmost topmost)
{
    SetWindowPos(m_widget->handle(), topmost == Topmost::On ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
                 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void PetWindow::setForeground()
{
    SetForegroundWindow(m_widget->handle());
}

void PetWindow::setMoveCursor()
{
    m_widget->requestMoveCursor();
}

void PetWindow::setTimer(int id, int periodMs)
{
    m_widget->setTimer(id, periodMs);
}

void PetWindow::killTimer(int id)
{
    KillTimer(m_widget->handle(), static_cast<UINT_PTR>(id));
}

void PetWindow::postCommand(int id)
{
    PostMessageW(m_widget->handle(), kCommandMessage, static_cast<WPARAM>(id), 0);
}

HWND windowHandle(const PetWindow &window)
{
    return window.native().handle();
}

} // namespace platform
