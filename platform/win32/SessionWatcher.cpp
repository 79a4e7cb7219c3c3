/*
 * Tells its owner, through one callback, when the desktop stops or starts being visible to
 * anybody. A hidden window receives session and display power messages, and its procedure feeds
 * them to a SessionSight that holds both states. After each such update the combined answer is
 * compared with the last one reported, and the callback runs only when the two differ.
 */
#include "platform/SessionWatcher.h"

#include "Guarded.h"
#include "SessionSight.h"
#include "WindowClass.h"

#include <windows.h>
#include <wtsapi32.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboSessionWatcher";
// The console display turned off, on or dimmed (Windows 8 and later; Windows 7 never sends it).
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

} // namespace

// A hidden top-level window that hears of the session's lock and the display's power.
class SessionWatcher::Impl {
public:
    explicit Impl(std::function<void(bool)> changed)
        : m_changed(std::move(changed))
    {
        win32::registerWindowClass(kWindowClass, windowProc);
        m_hwnd =
            win32::createOwnedWindow(this, kWindowClass, L"", WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
        // Without a window there is nothing to register, so the object stays inert: the callback
        // is never called and the destructor skips both null handles.
        if (m_hwnd == nullptr)
            return;
        WTSRegisterSessionNotification(m_hwnd, NOTIFY_FOR_THIS_SESSION);
        m_power = RegisterPowerSettingNotification(m_hwnd, &kConsoleDisplayState,
                                                   DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    ~Impl()
    {
        // Both registrations name the window, so they are withdrawn while its handle is still
        // valid.
        if (m_power != nullptr)
            UnregisterPowerSettingNotification(m_power);
        if (m_hwnd != nullptr) {
            WTSUnRegisterSessionNotification(m_hwnd);
            DestroyWindow(m_hwnd);
        }
    }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *impl = win32::windowOwner<Impl>(hwnd, message, lParam);
        if (impl == nullptr)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        if (message == WM_WTSSESSION_CHANGE) {
            impl->m_sight.sessionChanged(static_cast<unsigned>(wParam));
            win32::guarded(
                L"the session watcher", [impl] { impl->report(); }, [] {});
            return 0;
        }
        if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's data is a setting.
            const auto *setting = reinterpret_cast<const POWERBROADCAST_SETTING *>(lParam);
            // The length is checked first because the copy below reads a full DWORD from the
            // variable-length data.
            if (setting != nullptr && IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) &&
                setting->DataLength >= sizeof(DWORD)) {
                DWORD state = 0;
                CopyMemory(&state, setting->Data, sizeof state);
                impl->m_sight.displayChanged(state);
                win32::guarded(
                    L"the session watcher", [impl] { impl->report(); }, [] {});
            }
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Lock, display off, unlock, display on gives two calls: false at the lock and true at the
    // end, since the steps between leave seen() false.
    void report()
    {
        const bool seen = m_sight.seen();
        if (seen != m_reported) {
            // Stored before the call, so a message handled while the callback runs is compared
            // with the new value.
            m_reported = seen;
            m_changed(seen);
        }
    }

    std::function<void(bool)> m_changed;
    win32::SessionSight m_sight;
    // Matches a fresh SessionSight, which counts as seen, so a first report of a lit display calls
    // nothing.
    bool m_reported = true;
    HWND m_hwnd = nullptr;
    HPOWERNOTIFY m_power = nullptr;
};

SessionWatcher::SessionWatcher(std::function<void(bool seen)> changed)
    : m_impl(std::make_unique<Impl>(std::move(changed)))
{}

SessionWatcher::~SessionWatcher() = default;

} // namespace platform
