// Keeps Wine's desktop up while the Windows tests run: it owns a message-only window, as the
// tests' event loops do (a display may be missing), so the desktop always has a user besides its
// own explorer.exe. It writes "ready" once the desktop is up and waits until it is ended.
//     keep_desktop.exe
// Without it, every test that makes a window starts a new explorer.exe, which inherits the test's
// output and holds ctest's pipe open until it closes itself about 20 s later.
#include <cstdio>
#include <windows.h>

int wmain()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TumboKeepDesktop";
    if (RegisterClassW(&windowClass) == 0)
        return 1;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"keep_desktop", 0, 0, 0, 0,
                                        0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "keep_desktop: no window (error %lu)\n", GetLastError());
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
