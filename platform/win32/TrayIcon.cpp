#include "platform/TrayIcon.h"

#include "Guarded.h"
#include "WideText.h"
#include "Win32Icon.h"
#include "Win32TrayIcon.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <shellapi.h>
#include <windows.h>

namespace platform {
namespace {

// The icon's identifier and the message through which the shell reports its clicks.
constexpr UINT kTrayIconId = 102;
constexpr UINT kTrayNotifyMessage = WM_APP + 100;

constexpr wchar_t kWindowClass[] = L"TumboTrayIconWindow";

// A refused icon is tried again every few seconds for a few minutes: at logon the taskbar may
// exist but not answer in time, and then no "TaskbarCreated" broadcast ever comes.
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT kRetryPeriodMs = 3000;
constexpr int kMostTries = 100;

win32::TrayShell &trayShell()
{
    static win32::TrayShell shell = [](DWORD message, NOTIFYICONDATAW &data) {
        return Shell_NotifyIconW(message, &data) != FALSE;
    };
    return shell;
}

UINT &retryPeriodMs()
{
    static UINT period = kRetryPeriodMs;
    return period;
}

// The shell reports the mouse message it saw on the icon; moves are not clicks.
std::optional<TrayClick> trayClick(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
        return TrayClick::LeftPress;
    case WM_LBUTTONUP:
        return TrayClick::LeftRelease;
    case WM_LBUTTONDBLCLK:
        return TrayClick::LeftDoubleClick;
    case WM_RBUTTONDOWN:
        return TrayClick::RightPress;
    case WM_RBUTTONUP:
        return TrayClick::RightRelease;
    case WM_RBUTTONDBLCLK:
        return TrayClick::RightDoubleClick;
    default:
        return std::nullopt;
    }
}

// The tip in the record's fixed field, cut short rather than overrun, and never between the two
// halves of a surrogate pair.
void copyTip(std::u16string_view tip, wchar_t (&field)[128])
{
    const std::wstring wide = toWide(tip);
    std::size_t length = std::min(wide.size(), std::size(field) - 1);
    if (length < wide.size() && length > 0 && wide[length - 1] >= 0xD800 &&
        wide[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(wide.begin(), length, field);
    field[length] = L'\0';
}

} // namespace

// The shell sends the icon's clicks to a window; this one is hidden and of its own, so the icon
// works whether the pet is shown or not. It is a top-level window rather than a message-only
// one because only top-level windows hear the broadcast that a new taskbar has started.
class TrayIcon::Impl {
public:
    Impl(const Icon &icon, std::u16string_view tip, Notify notify)
        : m_icon(icon)
        , m_notify(std::move(notify))
        , m_taskbarCreated(RegisterWindowMessageW(L"TaskbarCreated"))
    {
        createWindow();
        m_data.cbSize = sizeof(m_data);
        m_data.hWnd = m_window;
        m_data.uID = kTrayIconId;
        m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        m_data.uCallbackMessage = kTrayNotifyMessage;
        m_data.hIcon = toHicon(m_icon, IconSize::Small);
        copyTip(tip, m_data.szTip);
        tryToAdd();
    }

    ~Impl()
    {
        // Sent whether or not the icon counts as added: a shell that timed out may have added
        // it all the same, and an icon left behind stays until the mouse passes over it.
        trayShell()(NIM_DELETE, m_data);
        if (m_window != nullptr)
            DestroyWindow(m_window);
    }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    static ATOM registerClass()
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        // The shell reports double clicks on the icon only to a class that asks for them.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = &Impl::windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass);
    }

    void createWindow()
    {
        static const ATOM windowClass = registerClass();
        if (windowClass == 0)
            return;
        m_window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), this);
        // An elevated process would not hear the broadcast from the ordinary-level shell.
        if (m_window != nullptr && m_taskbarCreated != 0)
            ChangeWindowMessageFilterEx(m_window, m_taskbarCreated, MSGFLT_ALLOW, nullptr);
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The window's messages reach their object through a pointer that Win32 carries as an
        // integer, first in the creation message and then in the window's user data.
        if (message == WM_NCCREATE) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr)
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // A click whose handler fails is lost; the icon goes on taking the next one.
        const bool handled =
            self != nullptr &&
            win32::guarded(
                L"the tray icon's window", [&] { return self->handle(message, wParam, lParam); },
                [] { return true; });
        if (handled)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    bool handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kTrayNotifyMessage) {
            // Without a version request the shell puts the mouse message itself in lParam.
            const auto click = trayClick(static_cast<UINT>(lParam));
            if (wParam == kTrayIconId && click)
                m_notify(*click);
            return true;
        }
        if (message == m_taskbarCreated && m_taskbarCreated != 0) {
            // Explorer restarted, or a notification area appeared: its icons are gone.
            m_added = false;
            m_tries = 0;
            tryToAdd();
            return true;
        }
        if (message == WM_TIMER && wParam == kRetryTimer) {
            KillTimer(m_window, kRetryTimer);
            tryToAdd();
            return true;
        }
        return false;
    }

    // Adds the icon unless it is there, and tries again later when the shell refuses it, for a
    // bounded time; the broadcast of a new taskbar starts the tries afresh. NIM_ADD reports
    // failure when its message to a slow taskbar times out, though the taskbar may add the icon
    // all the same; every later NIM_ADD then fails as a duplicate. A modification only succeeds
    // for an icon that is there, so it tells which of the two happened.
    void tryToAdd()
    {
        if (m_added)
            return;
        if (trayShell()(NIM_ADD, m_data) || trayShell()(NIM_MODIFY, m_data)) {
            m_added = true;
            return;
        }
        if (m_window != nullptr && ++m_tries < kMostTries)
            SetTimer(m_window, kRetryTimer, retryPeriodMs(), nullptr);
    }

    // Holds the icon's handle for as long as the shell shows it.
    const Icon m_icon;
    Notify m_notify;
    const UINT m_taskbarCreated;
    HWND m_window = nullptr;
    NOTIFYICONDATAW m_data{};
    bool m_added = false;
    int m_tries = 0;
};

namespace win32 {

void useTrayShell(TrayShell shell, unsigned retryPeriodMs)
{
    trayShell() = std::move(shell);
    platform::retryPeriodMs() = retryPeriodMs;
}

} // namespace win32

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

void TrayIcon::add(const Icon &icon, std::u16string_view tip, Notify notify)
{
    // The old icon leaves before the new one comes, so the area never shows both.
    m_impl.reset();
    m_impl = std::make_unique<Impl>(icon, tip, std::move(notify));
}

void TrayIcon::remove()
{
    m_impl.reset();
}

bool TrayIcon::isAdded() const
{
    return m_impl != nullptr;
}

} // namespace platform
