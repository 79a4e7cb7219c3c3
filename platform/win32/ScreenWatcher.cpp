#include "platform/ScreenWatcher.h"

#include "Guarded.h"
#include "WindowClass.h"

#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboScreenWatcher";

} // namespace

// A hidden top-level window: Windows broadcasts a change of the screens to top-level windows
// only, so a message-only window would never hear of one. WM_DISPLAYCHANGE comes for a new
// resolution and for a monitor added, removed or made primary alike.
class ScreenWatcher::Impl {
public:
    explicit Impl(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        win32::registerWindowClass(kWindowClass, windowProc);
        m_hwnd =
            win32::createOwnedWindow(this, kWindowClass, L"", WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
    }

    ~Impl() { DestroyWindow(m_hwnd); }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *impl = win32::windowOwner<Impl>(hwnd, message, lParam);
        // Only the screen's size and place matter, as on Linux: a change of the work area alone
        // (a taskbar moved) leaves the pet where it is.
        if (impl != nullptr && message == WM_DISPLAYCHANGE) {
            // A pet that could not follow this change stays where it is until the next one.
            win32::guarded(
                L"the screen watcher's window", [impl] { impl->m_changed(); }, [] {});
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::function<void()> m_changed;
    HWND m_hwnd = nullptr;
};

ScreenWatcher::ScreenWatcher(std::function<void()> changed)
    : m_impl(std::make_unique<Impl>(std::move(changed)))
{}

ScreenWatcher::~ScreenWatcher() = default;

} // namespace platform
