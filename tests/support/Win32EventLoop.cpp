/*
 * Drives the calling thread's Win32 message loop for tests. The run functions set thread timers,
 * enter platform::Application::runEventLoop() and leave it when a timer procedure asks it to quit;
 * thread-local pointers lead those procedures to the run in progress. The functions that peek at
 * the queue do without that loop and post a WM_QUIT again when they meet one. NestedEventLoop runs
 * a second message loop from inside a timer procedure, with flags of its own for leaving it.
 */
#include "EventLoop.h"
#include "platform/Application.h"

#include <cwchar>
#include <windows.h>

namespace {

// The class of the Win32 EventLoopSignal's message-only window, whose messages are its wake-ups.
constexpr wchar_t kSignalWindowClass[] = L"TumboEventLoopSignal";

UINT milliseconds(std::chrono::milliseconds length)
{
    // A length of -5 ms gives 0, where the cast alone would give 4294967291.
    return static_cast<UINT>(length.count() > 0 ? length.count() : 0);
}

// The wait of runEventLoopUntil() in progress on this thread: thread timers have no parameter of
// their own, so their procedures find it here.
struct Wait {
    const std::function<bool()> *done = nullptr;
    bool quitting = false;
    bool gaveUp = false;
};
thread_local Wait *t_wait = nullptr;

void CALLBACK pollWait(HWND, UINT, UINT_PTR, DWORD)
{
    // Once quitting is set, later ticks do nothing; a second quit could be left over and end the
    // next loop.
    if (t_wait == nullptr || t_wait->quitting || !(*t_wait->done)())
        return;
    t_wait->quitting = true;
    platform::Application::quitEventLoop();
}

void CALLBACK giveUpWait(HWND, UINT, UINT_PTR, DWORD)
{
    // When done() came true first, the wait counts as met even if the limit passes before the loop
    // is left.
    if (t_wait == nullptr || t_wait->quitting)
        return;
    t_wait->quitting = true;
    t_wait->gaveUp = true;
    platform::Application::quitEventLoop();
}

void CALLBACK quitOnce(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer repeats until it is killed, and another tick would ask a later loop to quit.
    KillTimer(nullptr, timer);
    platform::Application::quitEventLoop();
}

bool isSignalWindow(HWND hwnd)
{
    wchar_t name[64] = {};
    return hwnd != nullptr && GetClassNameW(hwnd, name, 64) != 0 &&
           std::wcscmp(name, kSignalWindowClass) == 0;
}

} // namespace

bool runEventLoopUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    Wait wait;
    wait.done = &done;
    // A wait may begin inside a handler of another one; the outer wait is put back at the end so
    // that its timers find it again.
    Wait *const outer = t_wait;
    t_wait = &wait;
    // Windows raises 1 ms to its minimum of 10 ms. done() is first tried at the first tick, not
    // before the loop starts.
    const UINT_PTR poll = SetTimer(nullptr, 0, 1, &pollWait);
    const UINT_PTR giveUp = SetTimer(nullptr, 0, milliseconds(limit), &giveUpWait);
    platform::Application::runEventLoop();
    // A WM_TIMER already queued survives KillTimer; with no outer wait its procedure finds t_wait
    // null and returns.
    KillTimer(nullptr, poll);
    KillTimer(nullptr, giveUp);
    t_wait = outer;
    return !wait.gaveUp;
}

void runEventLoopFor(std::chrono::milliseconds length)
{
    SetTimer(nullptr, 0, milliseconds(length), &quitOnce);
    platform::Application::runEventLoop();
}

void processPendingEvents()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the event loop it was meant for.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool swallowSignalWakeUp(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            // The wake-up is taken off the queue but not dispatched, so the signal's window never
            // handles it.
            if (isSignalWindow(msg.hwnd))
                return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The queue is emptied before each wait, because this call wakes only for input that is
        // new since the queue was last looked at.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
}

class NestedEventLoop::Impl {
public:
    // Runs the nested loop; called from a handler of the event loop.
    void runInside()
    {
        // The limit counts from before starting(). A tick that comes while running is still false
        // is ignored, but the timer repeats and the next one counts.
        const UINT_PTR giveUp = SetTimer(nullptr, 0, milliseconds(limit), &giveUpNested);
        (*starting)();
        running = true;
        MSG msg{};
        // Checked before the first GetMessageW, so a quit() made in starting() skips the loop.
        while (!quitAsked) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                // As a modal dialog's loop does, the quit is handed on to the loop around it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (got < 0)
                break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        running = false;
        KillTimer(nullptr, giveUp);
        // Ends the outer loop that run() entered, so that run() can return.
        platform::Application::quitEventLoop();
    }

    static void CALLBACK enter(HWND, UINT, UINT_PTR timer, DWORD)
    {
        // Killed before the nested loop starts, which would otherwise dispatch the next tick and
        // enter itself again.
        KillTimer(nullptr, timer);
        if (t_entering != nullptr)
            t_entering->runInside();
    }

    static void CALLBACK giveUpNested(HWND, UINT, UINT_PTR, DWORD)
    {
        if (t_entering == nullptr || !t_entering->running)
            return;
        t_entering->gaveUp = true;
        t_entering->quitAsked = true;
    }

    static thread_local Impl *t_entering;
    const std::function<void()> *starting = nullptr;
    std::chrono::milliseconds limit{};
    bool running = false;
    bool quitAsked = false;
    bool gaveUp = false;
};

thread_local NestedEventLoop::Impl *NestedEventLoop::Impl::t_entering = nullptr;

NestedEventLoop::NestedEventLoop()
    : m_impl(std::make_unique<Impl>())
{}

NestedEventLoop::~NestedEventLoop() = default;

bool NestedEventLoop::run(const std::function<void()> &starting, std::chrono::milliseconds limit)
{
    m_impl->starting = &starting;
    m_impl->limit = limit;
    m_impl->quitAsked = false;
    m_impl->gaveUp = false;
    Impl::t_entering = m_impl.get();
    SetTimer(nullptr, 0, 0, &Impl::enter);
    platform::Application::runEventLoop();
    Impl::t_entering = nullptr;
    // The limit raises quitAsked too, so gaveUp tells it from quit(). A WM_QUIT leaves quitAsked
    // down and also gives false.
    return !m_impl->gaveUp && m_impl->quitAsked;
}

bool NestedEventLoop::isRunning() const
{
    return m_impl->running;
}

void NestedEventLoop::quit()
{
    // Must be called on the loop's own thread, as the message below goes to the caller's queue.
    m_impl->quitAsked = true;
    // The loop checks after each message it dispatches; this one makes sure there is one.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}
