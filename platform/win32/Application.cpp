#include "platform/Application.h"

#include "Guarded.h"
#include "WindowClass.h"

#include <cwchar>
#include <objbase.h>
#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboApplication";

// The root window of `hwnd` when it is a dialog box, whose keys (Tab, Return, Escape) the
// dialog manager handles before they are dispatched.
HWND dialogOf(HWND hwnd)
{
    HWND root = hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    wchar_t className[8] = {};
    if (root == nullptr || GetClassNameW(root, className, 8) == 0)
        return nullptr;
    return std::wcscmp(className, L"#32770") == 0 ? root : nullptr;
}

} // namespace

// The process's own hidden top-level window: the messages Windows sends every application (the
// session's end, a close request to the process) arrive there, apart from the pet window.
class Application::Impl {
public:
    Impl()
    {
        // The shell opens web addresses through COM, which wants an apartment on this thread.
        m_comInitialised =
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
        win32::registerWindowClass(kWindowClass, windowProc);
        m_hwnd =
            win32::createOwnedWindow(this, kWindowClass, L"", WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
    }

    ~Impl()
    {
        DestroyWindow(m_hwnd);
        if (m_comInitialised)
            CoUninitialize();
    }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    std::function<void()> termination;
    std::function<void()> checkpoint;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *impl = win32::windowOwner<Impl>(hwnd, message, lParam);
        if (impl == nullptr)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        switch (message) {
        case WM_CLOSE:
            // Asked to end, as "taskkill" without /F asks: the ordinary exit path runs.
            impl->call(impl->termination);
            return 0;
        case WM_QUERYENDSESSION:
            // The session may still be cancelled, so the program saves its state and goes on.
            impl->call(impl->checkpoint);
            return TRUE;
        case WM_ENDSESSION:
            // The process may be ended at any moment once this returns, before the event loop
            // gets to its exit path: the state is saved here, then the loop is asked to end in
            // case the process lives on.
            if (wParam != FALSE) {
                impl->call(impl->checkpoint);
                impl->call(impl->termination);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    // Each handler on its own: one that fails is logged, and the next still runs, so a session
    // that ends after a failed save still ends the program.
    static void call(const std::function<void()> &handler)
    {
        if (handler)
            win32::guarded(L"the application's window", handler, [] {});
    }

    HWND m_hwnd = nullptr;
    bool m_comInitialised = false;
};

// Nothing to prepare from the arguments: the manifest makes the program aware of each monitor's
// scale, and the backend maps the program's pixels to the screen's itself (DisplayScale.h).
Application::Application(int &, char **)
    : m_impl(std::make_unique<Impl>())
{}

Application::~Application() = default;

void Application::onTermination(const std::function<void()> &handler)
{
    m_impl->termination = handler;
}

void Application::onSessionCheckpoint(const std::function<void()> &handler)
{
    m_impl->checkpoint = handler;
}

void Application::onDisplayLost(const std::function<void()> &)
{
    // The window system is part of Windows itself, not a server the program connects to: it
    // cannot go away while the program runs. The session's end arrives as WM_ENDSESSION.
}

std::optional<DisplayProblem> Application::displayProblem()
{
    // A Windows program always has its desktop to draw on, in true colour since Windows 8; there
    // is no connection that can be refused.
    return std::nullopt;
}

void Application::runEventLoop()
{
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A modeless dialog's keys go to the dialog manager first, as the modal ones' loops do.
        if (HWND dialog = dialogOf(msg.hwnd); dialog != nullptr && IsDialogMessageW(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Application::quitEventLoop()
{
    PostQuitMessage(0);
}

} // namespace platform
