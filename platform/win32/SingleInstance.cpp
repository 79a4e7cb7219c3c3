#include "platform/SingleInstance.h"

#include "Guarded.h"
#include "WindowClass.h"

#include <string>
#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TumboInstance";
// Sent by a later start in the folder: show the pet.
constexpr UINT kShowMessage = WM_APP + 1;

// The current folder as the system resolves it (links followed), in lower case, as NTFS names
// are found whatever their case.
std::wstring canonicalFolder()
{
    std::wstring path;
    HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        path.resize(MAX_PATH);
        DWORD length =
            GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length >= path.size()) {
            path.resize(length);
            length =
                GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
        }
        path.resize(length < path.size() ? length : 0);
        CloseHandle(folder);
    }
    if (path.empty()) {
        path.resize(GetCurrentDirectoryW(0, nullptr));
        path.resize(GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data()));
    }
    if (!path.empty())
        CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

std::wstring instanceName()
{
    const std::wstring folder = canonicalFolder();
    const std::string key = folderKey(std::string_view(
        reinterpret_cast<const char *>(folder.data()), folder.size() * sizeof(wchar_t)));
    return L"tumbo-" + std::wstring(key.begin(), key.end());
}

} // namespace

// The mutex says that a pet holds the folder, and the system lets go of it with the process; a
// message-only window of the same name hears the later starts.
class SingleInstance::Impl {
public:
    Impl(HANDLE mutex, const std::wstring &name, std::function<void()> showAsked)
        : m_mutex(mutex)
        , m_showAsked(std::move(showAsked))
    {
        win32::registerWindowClass(kWindowClass, windowProc);
        m_hwnd = win32::createOwnedWindow(this, kWindowClass, name.c_str(), 0, 0, HWND_MESSAGE);
    }
    ~Impl()
    {
        if (m_hwnd != nullptr)
            DestroyWindow(m_hwnd);
        CloseHandle(m_mutex);
    }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *impl = win32::windowOwner<Impl>(hwnd, message, lParam);
        if (impl != nullptr && message == kShowMessage) {
            win32::guarded(
                L"the one-pet window", [impl] { impl->m_showAsked(); }, [] {});
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HANDLE m_mutex;
    std::function<void()> m_showAsked;
    HWND m_hwnd = nullptr;
};

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(std::function<void()> showAsked)
{
    const std::wstring name = instanceName();
    const std::wstring mutexName = L"Local\\" + name;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (mutex == nullptr)
        return std::make_unique<SingleInstance>(nullptr);
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return std::make_unique<SingleInstance>(
            std::make_unique<Impl>(mutex, name, std::move(showAsked)));
    CloseHandle(mutex);
    // The pet that holds the folder may still be starting: its window is waited for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name.c_str())) {
            // The pet it calls up may then come to the front, as this start's own window would.
            DWORD process = 0;
            GetWindowThreadProcessId(running, &process);
            AllowSetForegroundWindow(process);
            PostMessageW(running, kShowMessage, 0, 0);
            return nullptr;
        }
        Sleep(50);
    }
    return nullptr;
}

} // namespace platform
