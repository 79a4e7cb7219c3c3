#include "platform/EventLoopSignal.h"

#include "Guarded.h"
#include "WindowClass.h"

#include <atomic>
#include <stdexcept>
#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboEventLoopSignal";
constexpr UINT kSignalMessage = WM_APP + 1;

// A message-only window of the UI thread: a message posted to it from any thread wakes the
// thread's loop, which runs the handler in the window's procedure.
class MessageSignal final : public EventLoopSignal {
public:
    explicit MessageSignal(std::function<void()> onSignal)
        : m_onSignal(std::move(onSignal))
    {
        win32::registerWindowClass(kWindowClass, windowProc);
        m_hwnd = win32::createOwnedWindow(this, kWindowClass, L"", 0, 0, HWND_MESSAGE);
        if (m_hwnd == nullptr)
            throw std::runtime_error("cannot create the event loop's signal window");
    }

    ~MessageSignal() override { DestroyWindow(m_hwnd); }

    MessageSignal(const MessageSignal &) = delete;
    MessageSignal &operator=(const MessageSignal &) = delete;

    void raise() override
    {
        // One message waits in the queue at a time, however often the signal is raised, so a
        // busy worker cannot fill the thread's queue (10000 messages) and lose other messages.
        if (m_pending.exchange(true))
            return;
        if (PostMessageW(m_hwnd, kSignalMessage, 0, 0) == FALSE)
            m_pending = false;
    }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *signal = win32::windowOwner<MessageSignal>(hwnd, message, lParam);
        if (signal != nullptr && message == kSignalMessage) {
            // Cleared first: a signal raised while the handler runs posts a message of its own.
            signal->m_pending.exchange(false);
            // Posted work that fails is logged; the signal is raised again, so whatever was
            // queued behind it still runs.
            win32::guarded(
                L"the event loop's signal window", [signal] { signal->m_onSignal(); },
                [signal] { signal->raise(); });
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    std::function<void()> m_onSignal;
    std::atomic<bool> m_pending{false};
    HWND m_hwnd = nullptr;
};

} // namespace

std::unique_ptr<EventLoopSignal> EventLoopSignal::create(std::function<void()> onSignal)
{
    return std::make_unique<MessageSignal>(std::move(onSignal));
}

} // namespace platform
