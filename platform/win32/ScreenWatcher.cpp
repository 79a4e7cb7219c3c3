#include "platform/ScreenWatcher.h"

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
        registerClass();
        m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), this);
    }

    ~Impl() { DestroyWindow(m_hwnd); }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    static void registerClass()
    {
        static const ATOM atom = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kWindowClass;
            return RegisterClassExW(&windowClass);
        }();
        static_cast<void>(atom);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto *impl = reinterpret_cast<Impl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Only the screen's size and place matter, as on Linux: a change of the work area alone
        // (a taskbar moved) leaves the pet where it is.
        if (impl != nullptr && message == WM_DISPLAYCHANGE) {
            impl->m_changed();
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
